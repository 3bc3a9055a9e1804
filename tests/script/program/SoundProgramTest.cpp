// The built program heard through SDL's "disk" audio driver, which writes what the device plays
// to a file: a script plays a sound effect panned to the left and waits for it, then plays music,
// stops it and ends the game. The recording shows the effect on the left only, the music on both
// sides once the effect has played, and silence once the music was stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/ProgramRunner.h"
#include "tests/support/SoundRecording.h"
#include "tests/support/TempGameFolder.h"
#include "tests/support/VrbAssembler.h"
#include "tests/support/WavWriter.h"

using namespace QorTest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone of a frequency and length at half of full scale, 22,050 Hz mono 16-bit.
std::vector<uint8_t> Tone(double hz, double seconds) {
  const size_t count = static_cast<size_t>(22050 * seconds);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(16000 * std::sin(2 * kPi * hz * i / 22050.0));
  return WavWriter(1, 22050, 16).Samples16(samples).Bytes();
}

}  // namespace

TEST(SoundProgram, EffectWaitMusicAndStopAreHeard) {
  TempGameFolder game;
  game.WriteFile("Game.ini", "[General]\r\nFullScreen=no\r\nFPSShow=no\r\nScreenSize=1\r\n");
  game.WriteFile("Sound/left.wav", Tone(880, 0.4));
  game.WriteFile("BGM/theme.wav", Tone(330, 0.25));

  VrbScript global;
  global.Counts(0, 0, 0);
  auto& f = global.Function();
  f.Str("Sound/left.wav").Bool(true).Int(100).Int(-100).Int(100).Op(vrb::SoundEffectWith);
  f.Str("BGM/theme.wav").Int(0).Bool(true).Int(0).Op(vrb::PlayMusic).Op(vrb::MusicPlayFromStart);
  f.Int(1000).Op(vrb::WaitMs).Op(vrb::MusicStop);
  f.Int(700).Op(vrb::WaitMs).Op(vrb::EndGame).Return();
  game.WriteFile("Data/Map/global.vrb", global.Build());

  const pid_t pid = StartProgram(std::string(QOR_BIN_DIR) + "/game", {game.Path()}, game.PathOf("stderr.txt"),
                                 DiskAudioEnvironment(game.PathOf("heard.raw")));
  ASSERT_GT(pid, 0);
  // The game ends by itself only when the wait on the effect ended.
  ASSERT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0) << game.ReadFile("stderr.txt");
  ASSERT_TRUE(game.Exists("heard.raw")) << game.ReadFile("System.txt");

  // The recording follows the audio device's clock, the script's waits the program's: on a
  // loaded machine the two part by tens of percent, so what depends on a wait is checked with
  // generous bounds, and the rest by the device's clock alone.
  const std::vector<Loudness> blocks = LoudnessPer10Ms(game.ReadFile("heard.raw"));
  constexpr double kHeard = 500;
  const std::string outline = Outline(blocks, kHeard);
  size_t effect = 0;
  while (effect < blocks.size() && blocks[effect].left < kHeard) ++effect;
  ASSERT_LT(effect + 40, blocks.size()) << "nothing was heard";
  // The effect (0.4 s) is heard on the left only: full pan leaves the right side silent.
  for (size_t i = effect + 2; i < effect + 36; ++i) {
    ASSERT_GT(blocks[i].left, kHeard) << i - effect << outline;
    ASSERT_LT(blocks[i].right, blocks[i].left / 100) << i - effect << outline;
  }
  // The music, on both sides, starts once the effect has played (the wait on it ends then), and
  // without a long delay.
  size_t music = effect;
  while (music < blocks.size() && blocks[music].right < kHeard) ++music;
  ASSERT_LT(music, blocks.size()) << "no music was heard" << outline;
  EXPECT_GE(music, effect + 38) << outline;
  EXPECT_LE(music, effect + 40 + 200) << outline;
  // It plays without a break for its second, long enough to have looped (its file lasts 0.25 s),
  // then is stopped: silence from there until the game ends (0.7 s later).
  size_t stopped = music + 5;
  while (stopped < blocks.size() && blocks[stopped].right > kHeard) ++stopped;
  EXPECT_GE(stopped, music + 40) << outline;
  ASSERT_LT(stopped + 20, blocks.size()) << "the game did not go on after the music stopped" << outline;
  for (size_t i = stopped + 1; i < blocks.size(); ++i) {
    ASSERT_LT(blocks[i].left + blocks[i].right, 1.0) << i - stopped << outline;
  }
}
