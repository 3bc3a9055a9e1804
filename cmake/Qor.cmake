# Shared build rules: warnings, sanitizers, engine modules, plug-ins and tests.

option(QOR_WERROR "Treat warnings as errors (the test script turns it on)" OFF)

set(QOR_WARNING_FLAGS -Wall -Wextra)
if(QOR_WERROR)
  list(APPEND QOR_WARNING_FLAGS -Werror)
endif()

if(QOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Never build with -ffast-math: the games' single-precision arithmetic is reproduced exactly.
add_compile_options(-fno-fast-math)

function(qor_warnings target)
  target_compile_options(${target} PRIVATE ${QOR_WARNING_FLAGS})
endfunction()

# A static library of the program or of a module, with the project's warnings.
function(qor_add_library name)
  add_library(${name} STATIC ${ARGN})
  qor_warnings(${name})
endfunction()

# An engine module: System/<name>.so beside the program, exporting only its protocol functions.
function(qor_add_module name)
  add_library(${name} SHARED ${ARGN})
  qor_warnings(${name})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${QOR_MODULE_DIR}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT QOR_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE qor_interfaces)
endfunction()

# A plug-in: Plugins/<name>.so beside the program.
function(qor_add_plugin name)
  qor_add_module(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QOR_PLUGIN_DIR})
endfunction()

# Every test program's main (tests/support/TestMain.cpp) sets up headless video and audio and the
# sanitizer options itself, so a test behaves the same under ctest and when run by hand.
# (The object library qor_test_main is defined in tests/support.)

# qor_add_gtest(<name> SOURCES <files...> LIBS <targets...> [DEPENDS <targets...>])
# DEPENDS names targets that must be built first (modules or plug-ins loaded at run time).
function(qor_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qor_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qor_test_support qor_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QOR_BIN_DIR="${QOR_OUTPUT_DIR}" QOR_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, except
# the folders named as arguments.
function(qor_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    if(NOT dir IN_LIST ARGN)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
