/*
 * Dissolves the captured old picture through a rule image. Init builds the file name from p1 and
 * p2, loads the rule into a 640 x 480 byte map and sets the state. Step turns Armed into Running
 * on the first step, then raises the threshold from the frames left. While Running, Draw rewrites
 * the captured texture from the last composed frame through that threshold's masks before drawing
 * it. Init sets Armed only when the rule loaded, and Running follows only from Armed, so after
 * Init ApplyRule finds the map filled.
 */
#include "game/SubSystem/anim/TCTransitions.h"

#include <cstdio>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/GraphicsLoader.h"
#include "game/Core/Path.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/anim/FrameCapture.h"
#include "platform/files/GameFiles.h"

namespace {

constexpr size_t kRuleSize = static_cast<size_t>(ITC::kScreenWidth) * ITC::kScreenHeight;

bool Use16BitTextures() {
  const Qor::CQorHelp* holder = Qor::CQorHelp::GetSingleton();
  return holder != nullptr && holder->Is16BitTexture();
}

}  // namespace

void CTCTransitions::MakeMaskTable(int32_t threshold, MaskTable& masks) {
  for (int32_t value = 0; value < 256; ++value) {
    // The 64-bit difference cannot overflow. Example with threshold 100: value 99 gives 0, 100
    // gives 0x00FFFFFF, 107 gives 0x77FFFFFF, and 116 and above give 0xFFFFFFFF.
    const int64_t above = static_cast<int64_t>(value) - threshold;
    uint32_t mask = 0xFFFFFFFFu;
    if (above < 0) {
      mask = 0;
    } else if (above < 16) {
      mask = (static_cast<uint32_t>(above) * 0x11u) << 24 | 0xFFFFFFu;
    }
    masks[static_cast<size_t>(value)] = mask;
  }
}

std::string CTCTransitions::RuleImageName(int32_t p1, int32_t p2) {
  char name[32];
  // p1 = 3 gives "Transitions03."; the graphics type from index p2 of the settings' list is
  // appended after the dot.
  std::snprintf(name, sizeof name, "Transitions%02d.", p1);
  std::string type;
  const CCommon* common = CCommon::GetSingleton();
  if (common != nullptr && p2 >= 0 && p2 < 256) {
    const auto& types = common->pluginTypes[static_cast<size_t>(PluginKind::Graphics)];
    if (static_cast<size_t>(p2) < types.size()) type = types[static_cast<size_t>(p2)];
  }
  // A graphics type is a file extension; one that would reach into another folder is not used.
  if (type.find_first_of("\\/:") != std::string::npos || type.find("..") != std::string::npos) type.clear();
  return name + type;
}

void CTCTransitions::Init() {
  m_rule.clear();
  const std::string path = Qor::MakePath(Qor::FolderKind::Transition, RuleImageName(m_p1, m_p2));
  const bool loaded = LoadRule(path);
  MakeDrawer(1);
  m_drawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, Qor::BLEND_ALPHA);
  m_finished = false;
  m_threshold = 0;
  m_state = loaded ? State::Armed : State::RuleLess;
  if (loaded) {
    m_reader.emplace();
  } else {
    m_reader.reset();
  }
}

bool CTCTransitions::LoadRule(const std::string& path) {
  // The path is checked against the game folder before the file is opened.
  if (!Qor::Platform::IsInsideGameRoot(path)) return false;
  Qor::CGraphicsLoader image;
  if (!image.Open(path)) return false;
  const uint32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  // An empty image loads no rule, which leaves the transition RuleLess.
  if (width == 0 || height <= 0) return false;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kLargestRuleImage) {
    Qor::DebugPrintf("Rule image of %u x %d pixels is too large\n", width, height);
    return false;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Rows are decoded with a pitch of width x 4 bytes, one 32-bit pixel each; only the low byte is
  // kept below.
  image.Decode(pixels.data(), static_cast<int32_t>(width * 4), 0);
  // Each screen pixel takes the image pixel under it, the image stretched over the screen (so a
  // 640 x 480 image maps pixel to pixel).
  m_rule.assign(kRuleSize, 0);
  const auto h = static_cast<uint32_t>(height);
  for (uint32_t y = 0; y < static_cast<uint32_t>(kScreenHeight); ++y) {
    // Takes the nearest lower source pixel: a 320 x 240 image gives screen pixel (x, y) the value
    // at (x / 2, y / 2).
    const size_t sy = static_cast<size_t>(static_cast<uint64_t>(y) * h / kScreenHeight);
    for (uint32_t x = 0; x < static_cast<uint32_t>(kScreenWidth); ++x) {
      const size_t sx = static_cast<size_t>(static_cast<uint64_t>(x) * width / kScreenWidth);
      m_rule[static_cast<size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(pixels[sy * width + sx] & 0xFFu);
    }
  }
  return true;
}

uint8_t CTCTransitions::RuleAt(int32_t x, int32_t y) const {
  if (m_rule.empty() || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return m_rule[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
}

void CTCTransitions::Step() {
  switch (m_state) {
    case State::Armed:
      // The first step only starts the run, so the first rule frame Draw applies uses threshold 0.
      m_state = State::Running;
      break;
    case State::Running: {
      const int64_t r = Remaining();
      // Example: 60 frames with 30 left give 255 - 127 = 128; with none left the threshold is 255,
      // and the transition finishes and releases the reader.
      m_threshold = static_cast<int32_t>(255 - r * 255 / m_frames);
      if (m_threshold >= 255) {
        m_finished = true;
        m_state = State::Finished;
        m_reader.reset();
      }
      break;
    }
    default:
      break;
  }
}

void CTCTransitions::ApplyRule() {
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  if (loader == nullptr || !m_captured) return;
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  // Without a composed frame, the captured picture stays as it was for this frame.
  if (!FrameCapture::ReadComposedFrame(m_frame, frameWidth, frameHeight)) return;
  MakeMaskTable(m_threshold, m_masks);
  // The picture goes into the captured texture at that texture's own size.
  const uint32_t width = m_captured->GetWidth();
  const uint32_t height = m_captured->GetHeight();
  // Texture pixels beyond the composed frame stay 0; pixels outside the 640 x 480 map are copied
  // without a mask.
  m_masked.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height && y < frameHeight; ++y) {
    const uint32_t* in = m_frame.data() + static_cast<size_t>(y) * frameWidth;
    uint32_t* out = m_masked.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width && x < frameWidth; ++x) {
      const bool onScreen = x < static_cast<uint32_t>(kScreenWidth) && y < static_cast<uint32_t>(kScreenHeight);
      out[x] = onScreen ? in[x] & m_masks[m_rule[static_cast<size_t>(y) * kScreenWidth + x]] : in[x];
    }
  }
  loader->WritePixels(m_masked.data(), m_captured, Use16BitTextures());
}

void CTCTransitions::Draw() {
  // Once finished, nothing more is drawn.
  if (m_finished || !m_drawer) return;
  if (m_state == State::Running) ApplyRule();
  m_drawer->Draw(&m_rect, &m_rect, kDepth, 0xFFFFFFFFu);
  m_drawer->Flush();
}
