# vexo_compile_alone_named_sources(<source>...)
#
# A source that names its own log name (#define VEXO_LOG_NAME before it includes diag.h) is kept
# out of the batched compile: in a batch, diag.h is read once, by the first source, and the name
# would reach the sources after it, or miss its own. (CMake keeps a source with its own compile
# definitions, the other way to give the name, out of a batch by itself.)
function(vexo_compile_alone_named_sources)
  foreach(src ${ARGN})
    file(STRINGS ${src} named REGEX "^#define VEXO_LOG_NAME " LIMIT_COUNT 1)
    if(named)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# vexo_c_library(NAME <name> DIR <dir> [DEPS ...] [PRIVATE_DEPS ...])
#
# One of the system's C-interface libraries: every .cpp under <dir>/src is compiled once,
# position-independent, and linked both into lib<name>.so, which exports only the C names
# listed by <dir>/exports.map, and into lib<name>.a for the statically linked programs.
# Targets: <name> (shared), <name>_static (static), <name>_objs (the objects).
function(vexo_c_library)
  cmake_parse_arguments(L "" "NAME;DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${L_DIR}/src/*.cpp)
  vexo_compile_alone_named_sources(${srcs})
  add_library(${L_NAME}_objs OBJECT ${srcs})
  target_include_directories(${L_NAME}_objs PUBLIC ${L_DIR}/include PRIVATE ${L_DIR}/src)
  target_link_libraries(${L_NAME}_objs PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})

  add_library(${L_NAME} SHARED $<TARGET_OBJECTS:${L_NAME}_objs>)
  target_include_directories(${L_NAME} PUBLIC ${L_DIR}/include)
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  target_link_options(${L_NAME} PRIVATE -Wl,--version-script=${L_DIR}/exports.map ${VEXO_NO_UNDEFINED})
  set_target_properties(${L_NAME} PROPERTIES LINK_DEPENDS ${L_DIR}/exports.map)

  # The static library stands on the static forms of our own libraries among its DEPS, so that
  # a statically linked program loads none of them.
  set(static_deps)
  foreach(d ${L_DEPS})
    if(TARGET ${d}_static)
      list(APPEND static_deps ${d}_static)
    else()
      list(APPEND static_deps ${d})
    endif()
  endforeach()
  add_library(${L_NAME}_static STATIC $<TARGET_OBJECTS:${L_NAME}_objs>)
  target_include_directories(${L_NAME}_static PUBLIC ${L_DIR}/include PRIVATE ${L_DIR}/src)
  target_link_libraries(${L_NAME}_static PUBLIC ${static_deps} ${L_PRIVATE_DEPS})
  set_target_properties(${L_NAME}_static PROPERTIES OUTPUT_NAME ${L_NAME})

  set_property(GLOBAL APPEND PROPERTY VEXO_PUBLIC_INCLUDE_DIRS ${L_DIR}/include)
endfunction()
