// MIDI music through System/libqor_midi.so, loaded on first use: the same song as the renderer
// linked in, and the renderer's own reason for a file that is not MIDI.
#include <gtest/gtest.h>

#include "platform/midi/MidiLoader.h"
#include "platform/midi/MidiSource.h"
#include "tests/support/MidiWriter.h"

namespace Qor::Platform {
namespace {

TEST(MidiLoaderTest, TheLoadedLibraryOpensTheSongAsTheLinkedRendererDoes) {
  std::string error;
  std::unique_ptr<IPcmSource> loaded = OpenMidiMusic(QorTest::ChordMidiFile(720), &error);
  ASSERT_TRUE(loaded) << error;
  std::unique_ptr<IPcmSource> linked = OpenMidiSource(QorTest::ChordMidiFile(720), &error);
  ASSERT_TRUE(linked) << error;
  EXPECT_EQ(loaded->GetLengthMs(), linked->GetLengthMs());
}

TEST(MidiLoaderTest, OtherFilesAreRefusedWithTheRenderersReason) {
  std::string error;
  EXPECT_FALSE(OpenMidiMusic({'R', 'I', 'F', 'F', 0, 0, 0, 0}, &error));
  EXPECT_NE(error.find("MThd"), std::string::npos) << error;
}

}  // namespace
}  // namespace Qor::Platform
