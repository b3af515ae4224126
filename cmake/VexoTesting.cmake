include(GoogleTest)

set(VEXO_SCRATCH ${CMAKE_BINARY_DIR}/scratch CACHE INTERNAL "")
file(MAKE_DIRECTORY ${VEXO_SCRATCH})

# In a cross build every target program runs under the emulator with testkit's preload that
# answers the vendor calls ENOSYS (under qemu-arm they would reach the host kernel as other calls).
if(CMAKE_CROSSCOMPILING)
  set(VEXO_TARGET_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR}
    -E LD_PRELOAD=$<TARGET_FILE:vexo-no-vendor-calls>)
endif()

# vexo_gtest(NAME <name> SOURCES ... [LIBS ...] [LABELS ...] [SANDBOX] [SANDBOX_ARGS ...]
#            [PROPERTIES <name> <value> ...])
#
# A GoogleTest binary; each test case becomes its own CTest test. With SANDBOX every case runs
# inside a fresh appliance root (testkit/sandbox), so it may use the system's fixed paths.
# PROPERTIES are further CTest properties of every case (for example a RESOURCE_LOCK).
# A cross build has no sandbox: there a binary labelled sandbox is defined (so that the caller may
# still add to it) but neither built nor run. A binary that uses testkit::Sandbox is labelled so.
function(vexo_gtest)
  cmake_parse_arguments(T "SANDBOX" "NAME" "SOURCES;LIBS;LABELS;SANDBOX_ARGS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testkit GTest::gtest GTest::gmock GTest::gtest_main)
  # A test program's own code is compiled without optimisation: its sources are most of what a
  # tree compiles, twice as fast so, and their speed is not what a test measures. The libraries,
  # programs and test kit under test keep the tree's options.
  target_compile_options(${T_NAME} PRIVATE -O0)
  if(CMAKE_CROSSCOMPILING AND (T_SANDBOX OR sandbox IN_LIST T_LABELS))
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${VEXO_TARGET_EMULATOR}")
    add_dependencies(${T_NAME} vexo-no-vendor-calls)
  endif()
  set(labels ${T_LABELS})
  if(T_SANDBOX)
    list(APPEND labels sandbox)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
      "$<TARGET_FILE:vexo-sandbox>;${T_SANDBOX_ARGS};--")
    add_dependencies(${T_NAME} vexo-sandbox kemu vexo-fake)
    target_link_libraries(${T_NAME} PRIVATE testkit_root_guard)
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  list(REMOVE_DUPLICATES labels)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "VEXO_SCRATCH=${VEXO_SCRATCH}" ${T_PROPERTIES})
endfunction()

# Every public header compiles on its own as C11 and as C++, warnings as errors.
function(vexo_header_test)
  get_property(dirs GLOBAL PROPERTY VEXO_PUBLIC_INCLUDE_DIRS)
  set(incs ${dirs} ${ICU_INCLUDE_DIRS})
  string(REPLACE ";" "|" incs "${incs}")
  string(REPLACE ";" "|" dirs "${dirs}")
  add_test(NAME public_headers_compile_alone
    COMMAND ${CMAKE_COMMAND} -DDIRS=${dirs} -DINCS=${incs}
      -DCC=${CMAKE_C_COMPILER} -DCXX=${CMAKE_CXX_COMPILER}
      "-DCFLAGS=${CMAKE_C_FLAGS}" "-DCXXFLAGS=${CMAKE_CXX_FLAGS}"
      -P ${CMAKE_SOURCE_DIR}/cmake/header_check.cmake)
  set_tests_properties(public_headers_compile_alone PROPERTIES LABELS unit)
endfunction()

# vexo_program_path(<var> <target>)
#
# The path by which a test starts the built program <target>. In a cross build that is a script
# beside the test that runs the program under the emulator: this host's kernel cannot start the
# target's programs itself.
function(vexo_program_path var target)
  if(NOT CMAKE_CROSSCOMPILING)
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  list(JOIN VEXO_TARGET_EMULATOR " " emulator)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.run)
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  add_dependencies(${target} vexo-no-vendor-calls)
  set(${var} ${script} PARENT_SCOPE)
endfunction()

# vexo_log_strings_test(<target>...)
#
# The built files of the targets hold no log format with its position twice
# (cmake/log_strings_check.cmake).
function(vexo_log_strings_test)
  set(files)
  foreach(t ${ARGN})
    list(APPEND files $<TARGET_FILE:${t}>)
  endforeach()
  string(REPLACE ";" "|" files "${files}")
  add_test(NAME delivered_log_strings
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} "-DFILES=${files}"
      -P ${CMAKE_SOURCE_DIR}/cmake/log_strings_check.cmake)
  set_tests_properties(delivered_log_strings PROPERTIES LABELS unit)
endfunction()
