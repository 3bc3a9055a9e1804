// The game thread's Stop, seek and Close never wait for the SoundFont that the first MIDI song of
// the process loads. The process keeps its loaded synthesizers for good, so this needs a process
// in which no song has been opened before: a program of its own, which holds this case alone.
#include <gtest/gtest.h>

#include <vector>

#include "modules/sound/DSMediaStream.h"
#include "modules/sound/PcmStream.h"
#include "tests/modules/sound/SoundFixture.h"
#include "tests/support/MidiWriter.h"

namespace {

using namespace Qor;
using QorTest::SoundFixture;

struct Song {
  IDSMediaStream* stream;
  IDataStream* data;
  Song(SoundFixture& f, const std::vector<uint8_t>& bytes)
      : stream(f.NewStream()), data(QorTest::MemoryStream(bytes)) {}
  ~Song() {
    stream->Release();
    data->Release();
  }
  CPcmStream* Engine() const { return static_cast<CPcmStream*>(static_cast<CDSMediaStream*>(stream)->Inner()); }
};

TEST(MidiLoad, StopSeekAndCloseNeverWaitForTheSoundFont) {
  SoundFixture f(true);
  const auto bytes = QorTest::ChordMidiFile(480);
  {
    Song s(f, bytes);
    ASSERT_TRUE(s.stream->Open(s.data, "mid", false, 0, nullptr));
    ASSERT_FALSE(s.Engine()->IsSourceReady()) << "the SoundFont was loaded before: this program must hold this "
                                                 "case alone, so that it starts in a process that has not loaded it";
    s.stream->Play();
    f.Render(441);
    // The decoder thread is waiting for the SoundFont: the game thread's calls do not.
    s.stream->SetPosition(300);
    EXPECT_EQ(s.stream->GetPosition(), 300u);
    s.stream->Stop();
    EXPECT_FALSE(s.Engine()->IsSourceReady()) << "Stop returned only after the SoundFont was loaded";
    s.stream->Close();
  }
  // Close returned before the load ended too: the next song finds it still loading, and plays
  // once it is done.
  Song next(f, bytes);
  ASSERT_TRUE(next.stream->Open(next.data, "mid", false, 0, nullptr));
  EXPECT_FALSE(next.Engine()->IsSourceReady()) << "Close returned only after the SoundFont was loaded";
  next.stream->Play();
  for (int i = 0; i < 5; ++i) {
    next.Engine()->WaitQueued(4410, 60000);
    f.Render(4410);
  }
  EXPECT_NEAR(next.stream->GetPosition(), 500.0, 2.0);
}

}  // namespace
