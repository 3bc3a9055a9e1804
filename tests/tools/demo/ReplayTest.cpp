// A recorded play of the demo, replayed headless with the input of every frame and a fixed
// clock: the save it ends with and the sprites of its last frame must equal the references
// kept beside the recording, so that any change in how the game behaves shows here. A change
// that is meant runs the test once with QOR_UPDATE_REPLAY=1, which writes new references.
#include "tests/tools/demo/DemoTestBed.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>


namespace QorTest {
namespace {

const std::string kReplayFolder = QOR_REPLAY_DIR;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Stretch {
  int frames = 0;
  std::vector<uint8_t> keys;
};

std::vector<Stretch> ReadRecording(const std::string& text) {
  std::vector<Stretch> stretches;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Stretch stretch;
    std::string keys;
    fields >> stretch.frames >> keys;
    std::istringstream names(keys);
    std::string name;
    while (std::getline(names, name, '+')) {
      if (name == "Up") stretch.keys.push_back(kKeyUp);
      if (name == "Down") stretch.keys.push_back(kKeyDown);
      if (name == "Left") stretch.keys.push_back(kKeyLeft);
      if (name == "Right") stretch.keys.push_back(kKeyRight);
      if (name == "Z") stretch.keys.push_back(kKeyButton1);
    }
    stretches.push_back(stretch);
  }
  return stretches;
}

// The frame as the drawing module was given it, as far as the map layer defines it: the depths
// from the largest down, and at each depth the set of its quads, each with its draw call's
// texture size and modes and its corners, texels, depths and colours. Within one depth the layer
// orders items by their texture's address, which follows the heap's layout rather than the game,
// so the quads of one depth are listed sorted, and draw-call boundaries (which follow the same
// order) are left out.
std::string DescribeFrame(const FakeD3D& d3d) {
  std::vector<std::pair<uint32_t, std::vector<std::string>>> depths;
  for (const DrawCall& call : d3d.draws) {
    auto* texture = const_cast<Qor::ID3DTexture*>(call.texture);
    std::ostringstream draw;
    draw << (texture ? texture->GetWidth() : 0) << "x" << (texture ? texture->GetHeight() : 0) << " op "
         << call.colorOp << " blend " << call.alphaBlend << "/" << call.blendType;
    for (const RecordedQuad& q : call.quads) {
      std::ostringstream quad;
      quad << "  " << draw.str() << " ";
      for (int i = 0; i < 4; ++i) {
        quad << " " << q.quad.x[i] << "," << q.quad.y[i] << ":" << q.quad.u[i] << "," << q.quad.v[i] << ":"
             << q.quad.z[i] << ":" << std::hex << q.quad.color[i] << std::dec;
      }
      quad << " r " << q.angleZ;
      const uint32_t depth = q.quad.z[0];
      if (depths.empty() || depths.back().first != depth) depths.emplace_back(depth, std::vector<std::string>());
      depths.back().second.push_back(quad.str());
    }
  }
  std::ostringstream out;
  for (auto& [depth, quads] : depths) {
    std::sort(quads.begin(), quads.end());
    out << "depth " << depth << "\n";
    for (const std::string& quad : quads) out << quad << "\n";
  }
  return out.str();
}

class ReplayTest : public DemoTestBed {
protected:
  void SetUp() override {
    DemoTestBed::SetUp();
    input->SetClock([this] { return m_clock; });
  }
  uint32_t m_clock = 1000;
};

TEST_F(ReplayTest, TheRecordedPlayEndsInTheReferenceSaveAndFrame) {
  const auto recording = ReadRecording(ReadText(kReplayFolder + "/input.txt"));
  ASSERT_FALSE(recording.empty());
  StartGame();
  manager->GetRandom().Seed(12345);
  for (const Stretch& stretch : recording) {
    for (int frame = 0; frame < stretch.frames; ++frame) {
      ReleaseAll();
      for (uint8_t key : stretch.keys) Hold(key);
      Frame();
      m_clock += 16;
    }
  }
  // The recording walks: the player is no longer where the game starts.
  const Demo::Destination start = Demo::Start();
  EXPECT_TRUE(Player().GetX() != start.x || Player().GetY() != start.y);
  d3d->draws.clear();
  DrawFrame();
  const std::string frame = DescribeFrame(*d3d);
  manager->Save("replay.sav");
  const std::string save = folder.ReadFile("replay.sav");
  ASSERT_FALSE(save.empty());
  ASSERT_FALSE(frame.empty());

  if (std::getenv("QOR_UPDATE_REPLAY") != nullptr) {
    WriteText(kReplayFolder + "/reference.sav", save);
    WriteText(kReplayFolder + "/reference-frame.txt", frame);
    GTEST_SKIP() << "references written";
  }
  EXPECT_TRUE(save == ReadText(kReplayFolder + "/reference.sav")) << "the save differs from the reference";
  EXPECT_EQ(frame, ReadText(kReplayFolder + "/reference-frame.txt"));
}

}  // namespace
}  // namespace QorTest
