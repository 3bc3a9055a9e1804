# Shared build rules: warnings, sanitizers, engine modules, plug-ins and tests.

option(QOR_WERROR "Treat warnings as errors (the test script turns it on)" OFF)

# Beyond -Wall -Wextra: a local that hides another name, a base class deleted through a pointer
# without a virtual destructor and an overload that hides a virtual are real faults here (the
# engine modules are reached through interface pointers), and cheap to keep away.
set(QOR_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
# GCC 12 at -O3 reports concatenations such as "f" + std::to_string(i) as overlapping copies
# (GCC bug 105651) and byte copies into a vector it has just grown as overflows: known false
# positives, which fail a Release build under -Werror (-O2 builds, sanitizers or not, do not
# report them). The sources keep their plain form. (QOR_RELEASE_WARNING_FLAGS also serves a file
# another tree compiles as Release does.)
set(QOR_RELEASE_WARNING_FLAGS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(QOR_RELEASE_WARNING_FLAGS -Wno-restrict -Wno-stringop-overflow)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  list(APPEND QOR_WARNING_FLAGS ${QOR_RELEASE_WARNING_FLAGS})
endif()
if(QOR_WERROR)
  list(APPEND QOR_WARNING_FLAGS -Werror)
endif()

if(QOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The script value stack checks that nothing taken from its storage is used after the storage
# moved (ValueStack.h), in the builds made to find faults.
if(QOR_SANITIZE OR QOR_BUILD_FUZZ)
  add_compile_definitions(QOR_STACK_CHECKS=1)
endif()

# ThreadSanitizer: a build of its own for the tests labelled "threads" (scripts/test).
option(QOR_TSAN "Build with ThreadSanitizer" OFF)
if(QOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A fuzzing build (clang): every library is instrumented for libFuzzer once, and the fuzz
# targets link them, so that the fuzzer sees the code they call.
if(QOR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QOR_BUILD_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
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

# qor_add_system_library(<name> <output name> <sources...>)
# A shared library in System/ beside the program (lib<output name>.so), with the project's
# warnings, that must resolve every symbol it uses when it is linked.
function(qor_add_system_library name output)
  add_library(${name} SHARED ${ARGN})
  qor_warnings(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${output} LIBRARY_OUTPUT_DIRECTORY ${QOR_MODULE_DIR})
  # (A sanitizer's runtime is the program's: clang leaves it out of shared libraries.)
  if(NOT QOR_SANITIZE AND NOT QOR_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# An engine module: System/<name>.so beside the program, exporting only its protocol functions.
function(qor_add_module name)
  qor_add_system_library(${name} ${name} ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE qor_interfaces)
endfunction()

# Links a module (System/*.so) to a shared library of System/ and lets the module find it beside
# itself (RUNPATH $ORIGIN), wherever the output folder is moved.
function(qor_link_beside target library)
  target_link_libraries(${target} PRIVATE ${library})
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "\$ORIGIN")
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()

# qor_add_on_demand_library(<name> <loader> SOURCES <files...> LINKS <targets...>
#                           LOADER_SOURCES <files...>)
# System/lib<name>.so over the LINKS (their symbols kept inside), loaded by the static library
# <loader> only when first needed (CLibraryOnDemand, platform/dynlib) and never unloaded: for the
# platform services whose outside libraries a game may never need. Programs of the build tree
# that hold the loader outside System/ find the library at QOR_ON_DEMAND_LIBRARY, its path in the
# build.
function(qor_add_on_demand_library name loader)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS;LOADER_SOURCES" ${ARGN})
  qor_add_system_library(${name} ${name} ${L_SOURCES})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${L_LINKS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # Outside libraries allocate when they are loaded: unloading would show that as leaks.
  target_link_options(${name} PRIVATE -Wl,-z,nodelete)

  qor_add_library(${loader} ${L_LOADER_SOURCES})
  target_include_directories(${loader} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${loader} PUBLIC qor_platform_dynlib)
  target_compile_definitions(${loader} PRIVATE QOR_ON_DEMAND_LIBRARY="$<TARGET_FILE:${name}>")
  add_dependencies(${loader} ${name})
endfunction()

# A plug-in: Plugins/<name>.so beside the program.
function(qor_add_plugin name)
  qor_add_module(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QOR_PLUGIN_DIR})
endfunction()

# qor_add_fuzz(<name> MAX_LEN <bytes> SOURCES <files...> [LIBS <targets...>] [CORPUS <folder>])
# A libFuzzer target (built when QOR_BUILD_FUZZ is on). Its seed corpus is the folder CORPUS,
# by default corpus/<name> beside the calling CMakeLists.txt. MAX_LEN is the largest input the
# fuzzer makes (libFuzzer's own default is 4,096 bytes): large enough to reach every size the
# reader must bound, said beside each target. scripts/fuzz runs every target that tests/fuzz
# defines, each on its corpus (targets made otherwise, named fuzz_*, set the property
# QOR_FUZZ_MAX_LEN themselves).
function(qor_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(NOT F_MAX_LEN MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "qor_add_fuzz(${name}): MAX_LEN <bytes> is required")
  endif()
  add_executable(${name} ${F_SOURCES})
  qor_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(TARGET ${name} PROPERTY QOR_FUZZ_CORPUS ${F_CORPUS})
  set_property(TARGET ${name} PROPERTY QOR_FUZZ_MAX_LEN ${F_MAX_LEN})
endfunction()

# Every test program's main (tests/support/TestMain.cpp) sets up headless video and audio and the
# sanitizer options itself, so a test behaves the same under ctest and when run by hand.
# (The object library qor_test_main is defined in tests/support.)

# qor_add_gtest(<name> SOURCES <files...> LIBS <targets...> [DEPENDS <targets...>] [THREADS] [WHOLE])
# DEPENDS names targets that must be built first (modules or plug-ins loaded at run time).
# THREADS marks a test program that runs code on several threads: its tests carry the label
# "threads", and the target qor_thread_tests builds it (the ThreadSanitizer pass runs those).
# WHOLE makes the program one test, all its cases in one process in a random order, in place of a
# test for each case and the shuffled run: for a program whose cases are another program's, run
# against other code (one process costs far less than a process for each case).
function(qor_add_gtest name)
  cmake_parse_arguments(T "THREADS;WHOLE" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qor_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qor_test_support qor_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QOR_BIN_DIR="${QOR_OUTPUT_DIR}" QOR_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
    return()
  endif()
  include(GoogleTest)
  if(T_THREADS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS threads)
    if(NOT TARGET qor_thread_tests)
      add_custom_target(qor_thread_tests)
    endif()
    add_dependencies(qor_thread_tests ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # ctest runs each case above in a process of its own, which hides state one case leaves for
  # the next. The whole program, its cases in a random order (the seed is printed), is one more
  # test, labelled "shuffled": scripts/test runs these in a step of their own, after the cases.
  add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name}.shuffled PROPERTIES LABELS shuffled TIMEOUT 1800)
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
