# The writers of game files (compiled scripts, maps and chip sets, animations, BMP pictures, WAV
# sounds, video clips) as a library of their own, without the test framework: the tests build
# their fixtures with it, and the demo game's generator in tools/ builds the demo with it, also
# when the tests are not configured.
# Included from tests/support and from tools; the first inclusion defines the library.
set(QOR_FIXTURE_WRITER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AnimWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BmpWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MapWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VrbAssembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoClipWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WavWriter.cpp)
if(NOT TARGET qor_fixture_writers)
  qor_add_library(qor_fixture_writers ${QOR_FIXTURE_WRITER_SOURCES})
  target_include_directories(qor_fixture_writers PUBLIC ${CMAKE_SOURCE_DIR})
  # Video clips are encoded with the platform's media layer.
  target_link_libraries(qor_fixture_writers PUBLIC qor_platform_media)
endif()
