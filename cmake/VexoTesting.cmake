include(GoogleTest)

set(VEXO_SCRATCH ${CMAKE_BINARY_DIR}/scratch CACHE INTERNAL "")
file(MAKE_DIRECTORY ${VEXO_SCRATCH})

# vexo_gtest(NAME <name> SOURCES ... [LIBS ...] [LABELS ...] [SANDBOX] [SANDBOX_ARGS ...]
#            [PROPERTIES <name> <value> ...])
#
# A GoogleTest binary; each test case becomes its own CTest test. With SANDBOX every case runs
# inside a fresh appliance root (testkit/sandbox), so it may use the system's fixed paths.
# PROPERTIES are further CTest properties of every case (for example a RESOURCE_LOCK).
function(vexo_gtest)
  cmake_parse_arguments(T "SANDBOX" "NAME" "SOURCES;LIBS;LABELS;SANDBOX_ARGS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testkit GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${T_LABELS})
  if(T_SANDBOX)
    list(APPEND labels sandbox)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
      "$<TARGET_FILE:vexo-sandbox>;${T_SANDBOX_ARGS};--")
    add_dependencies(${T_NAME} vexo-sandbox kemu vexo-fake)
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
      -P ${CMAKE_SOURCE_DIR}/cmake/header_check.cmake)
  set_tests_properties(public_headers_compile_alone PROPERTIES LABELS unit)
endfunction()
