/*
 * Drives the picture of one map character: it cuts the current animation frame out of a sheet,
 * turns map pixels into screen pixels against the current map's scroll, and hands the result to a
 * map draw list with a depth. Update must run before AddToDrawList each frame, because drawing
 * reads the frame rectangle and screen position that Update computes. A colour effect draws
 * through its own CGDraw, whose flash strength fades frame by frame. An after-image keeps
 * scroll-corrected copies of earlier frames. CTaskChangeAlpha holds the character weakly and steps
 * its alpha byte until done.
 */
#include "game/SubSystem/map/MapChara.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <limits>
#include <vector>

#include "game/Drawing/AfterImage.h"
#include "game/Core/QorHelp.h"
#include "game/Drawing/GDraw.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/anim/ColorTone.h"
#include "game/SubSystem/map/MapGraphics.h"
#include "game/SubSystem/map/TaskMap.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/ScriptManager.h"
#include "platform/files/GameFiles.h"

namespace {

// Capacity handed to the CGDraw of the colour effect (one picture) and of the after-image (up to
// ten copies).
constexpr uint32_t kEffectBatchCapacity = 1;
constexpr uint32_t kAfterImageBatchCapacity = 10;
// Width and height in pixels used when the picture's width reads as 0.
constexpr int32_t kMissingPictureSide = 16;

// Toward zero, with a defined result for values no int32 holds (NaN gives 0).
int32_t Trunc(double value) {
  if (std::isnan(value)) return 0;
  // Both limits clamp, so 3e9 gives 2147483647 and -3e9 gives -2147483648.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Empty pointer when there is no script manager or no map; callers return early on that.
boost::shared_ptr<CTaskMap> CurrentMap() {
  CScriptManager* manager = CScriptManager::GetSingleton();
  return manager != nullptr ? manager->GetMap() : boost::shared_ptr<CTaskMap>();
}

// Frames of a time in milliseconds (ms * 60 / 1000, truncated).
int32_t FramesOf(int64_t ms) { return static_cast<int32_t>(ms * 60 / 1000); }
// The same time as a frame length for the fade steps (ms * 60 * 0.001); no int can overflow it.
double FrameLength(int32_t ms) { return static_cast<double>(ms) * 60 * 0.001; }

}  // namespace

// --- construction ----------------------------------------------------------------------------

CMapChara::CMapChara(const std::string& graphicName, int32_t priorityType) {
  m_state.priorityType = priorityType;
  // This also resets the pattern: back-and-forth with the default three patterns starts at pattern
  // 1 (3 / 2).
  SetPatternMode(PatternBackAndForth);
  SetGraphic(graphicName);
  // Starts one frame up and left of the view, so the character lies off screen until the first
  // Update places it.
  m_state.screenX = -m_state.frameWidth;
  m_state.screenY = -m_state.frameHeight;
}

CMapChara::~CMapChara() = default;

void CMapChara::LoadTexture() {
  // The graphic name is taken relative to the game root folder.
  m_texture = MapGraphics::LoadTexture(Qor::Platform::GetGameRoot() + m_state.graphicName);
}

void CMapChara::SetGraphic(const std::string& name) {
  m_state.graphicName = name;
  LoadTexture();
  int32_t width = static_cast<int32_t>(MapGraphics::GetWidth(m_texture.Get()));
  int32_t height = static_cast<int32_t>(MapGraphics::GetHeight(m_texture.Get()));
  // A width of 0 means no picture came back; the picture then counts as 16 by 16, so frame sizes
  // do not start at 0.
  if (width == 0) {
    width = kMissingPictureSide;
    height = kMissingPictureSide;
  }
  // Source and frame both start as the whole picture; Update cuts the frame down on its next call.
  m_state.source = {0, 0, width, height};
  m_state.frame = m_state.source;
  m_state.directionRows = true;
  // Example: a 96 x 128 sheet with 3 patterns gives 32 x 32 frames.
  UpdateFrameSize();
}

void CMapChara::UpdateFrameSize() {
  // A pattern count below 1 divides the picture as one column.
  const int32_t patterns = m_state.patternCount > 0 ? m_state.patternCount : 1;
  m_state.frameWidth = ScriptTime::SafeDiv(SourceWidth(), patterns);
  // Always four rows, one per direction.
  m_state.frameHeight = ScriptTime::SafeDiv(SourceHeight(), 4);
}

// The source rectangle's size (a saved rectangle may span more than the int range: it wraps).
int32_t CMapChara::SourceWidth() const { return ScriptTime::WrapSub(m_state.source.right, m_state.source.left); }
int32_t CMapChara::SourceHeight() const { return ScriptTime::WrapSub(m_state.source.bottom, m_state.source.top); }

void CMapChara::SetPatternMode(int32_t mode) {
  // An unknown mode falls back to back-and-forth.
  if (mode < PatternBackAndForth || mode > PatternOnce) mode = PatternBackAndForth;
  m_state.patternMode = mode;
  ResetPattern();
}

void CMapChara::ResetPattern() {
  if (m_state.patternMode < PatternBackAndForth || m_state.patternMode > PatternOnce) {
    m_state.patternMode = PatternBackAndForth;
  }
  // Back-and-forth starts from the middle pattern, the other modes from 0; the step always
  // restarts forward.
  m_state.pattern = m_state.patternMode == PatternBackAndForth ? m_state.patternCount / 2 : 0;
  m_state.patternStep = 1;
}

// --- update ----------------------------------------------------------------------------------

void CMapChara::UpdatePattern() {
  MapCharaState& s = m_state;
  if (!s.animating) return;
  // Speed is added on each update and the pattern moves once per threshold crossed, so the default
  // 2 against 16 moves it every 8 updates. Subtracting rather than zeroing keeps the remainder.
  s.animationCounter += s.animationSpeed;
  if (s.animationCounter >= s.animationThreshold) {
    s.animationCounter -= s.animationThreshold;
    // 64-bit, so pattern + step cannot overflow before the range test.
    const int64_t next = static_cast<int64_t>(s.pattern) + s.patternStep;
    if (next < 0 || next >= s.patternCount) {
      switch (s.patternMode) {
        case PatternCyclic:
          // Cyclic wraps to the far end in the direction of travel.
          s.pattern = s.patternStep < 0 ? s.patternCount - 1 : 0;
          break;
        case PatternOnce:
          // Once-mode stops on the last pattern it reached.
          s.animating = false;
          break;
        // Back-and-forth reverses the step and moves one back; with 3 patterns the sequence runs
        // 1, 2, 1, 0, 1, 2, ...
        default: {
          // A saved step may be the lowest int, whose negation wraps to itself.
          s.patternStep = ScriptTime::WrapSub(0, s.patternStep);
          const int64_t back = static_cast<int64_t>(s.pattern) + s.patternStep;
          // With a single pattern there is no pattern to go back to.
          s.pattern = (back < 0 || back >= s.patternCount) ? (s.patternCount > 0 ? 0 : s.pattern)
                                                           : static_cast<int32_t>(back);
          break;
        }
      }
    } else {
      s.pattern = static_cast<int32_t>(next);
    }
  }
  // A stop request waits for the neutral pattern: 0 for cyclic, the middle one for back-and-forth.
  // Once-mode drops the request and keeps running to its end.
  if (s.animating && s.stopAtNeutral) {
    switch (s.patternMode) {
      case PatternCyclic:
        if (s.pattern == 0) {
          s.animating = false;
          s.stopAtNeutral = false;
        }
        break;
      case PatternOnce:
        s.stopAtNeutral = false;
        break;
      default:
        if (s.pattern == s.patternCount / 2) {
          s.animating = false;
          s.stopAtNeutral = false;
        }
        break;
    }
  }
}

void CMapChara::Update() {
  boost::shared_ptr<CTaskMap> map = CurrentMap();
  // Without a map nothing advances, not even the pattern.
  if (!map) return;
  UpdatePattern();

  MapCharaState& s = m_state;
  // Frame.
  // 32-bit arithmetic with a defined result: the source rectangle and the frame size may hold
  // anything a script or a damaged save gave them.
  using ScriptTime::SafeDiv;
  using ScriptTime::SafeMod;
  using ScriptTime::WrapAdd;
  using ScriptTime::WrapMul;
  // Trace: a 96 x 128 source with 32 x 32 frames gives 3 columns and 12 frames. Direction 2 adds 2
  // * 12 / 4 = 6, so pattern 1 becomes index 7, at left 32 (7 mod 3 = 1) and top 64 (7 / 3 = 2).
  int32_t columns = SafeDiv(SourceWidth(), s.frameWidth);
  // A frame wider than the source still gives one column, so the mod and divide below never see 0.
  if (columns == 0) columns = 1;
  const int32_t frames = WrapMul(SafeDiv(SourceHeight(), s.frameHeight), columns);
  int32_t index = s.pattern;
  // Each direction skips a quarter of all frames, which is one row on a four-row sheet.
  if (s.directionRows) index = WrapAdd(index, WrapMul(s.direction, frames) / 4);
  const int32_t left = WrapAdd(s.source.left, WrapMul(s.frameWidth, SafeMod(index, columns)));
  const int32_t top = WrapAdd(s.source.top, WrapMul(s.frameHeight, SafeDiv(index, columns)));
  s.frame = {left, top, WrapAdd(left, s.frameWidth), WrapAdd(top, s.frameHeight)};

  // Screen position.
  int64_t screenX = static_cast<int64_t>(s.x) - map->GetScrollX();
  int64_t screenY = static_cast<int64_t>(s.y) - map->GetScrollY();
  // On a looping map, a character just past either edge is moved by one map size so it shows on
  // the other side; only one shift is applied.
  if (map->LoopsX()) {
    if (screenX <= -static_cast<int64_t>(s.frameWidth)) {
      screenX += map->GetPixelWidth();
    } else if (screenX >= CTaskMap::kViewWidth) {
      screenX -= map->GetPixelWidth();
    }
  }
  if (map->LoopsY()) {
    if (screenY <= -static_cast<int64_t>(s.frameHeight)) {
      screenY += map->GetPixelHeight();
    } else if (screenY >= CTaskMap::kViewHeight) {
      screenY -= map->GetPixelHeight();
    }
  }
  s.screenX = Trunc(static_cast<double>(screenX));
  s.screenY = Trunc(static_cast<double>(screenY));

  // Runs after placement; the after-image then advances.
  UpdateEffectFade();
  if (m_afterImage) m_afterImage->Update();
}

void CMapChara::UpdateEffectFade() {
  MapCharaState& s = m_state;
  if (s.framesLeft <= 0 || !m_effectDrawer) return;
  --s.framesLeft;
  // The strength moves by its step and is truncated each frame. The last frame sets the target
  // exactly, so float error does not remain.
  s.strengthValue += s.strengthStep;
  SetEffectStrength(Trunc(s.strengthValue));
  if (s.framesLeft > 0) return;
  SetEffectStrength(s.effectTo);
  // A returning effect restarts once from its target down to 0 over the same time, because the
  // restart passes returnBack as false. An effect that ends at 0 without a return drops its drawer
  // and becomes none.
  if (s.effectReturn) {
    StartColorEffect(s.effectKind, s.effectColor, s.effectTime, s.effectTo, 0, false);
  } else if (s.effectTo == 0) {
    s.effectKind = EffectNone;
    m_effectDrawer.reset();
  }
}

int32_t CMapChara::GetDepth(int32_t bottom) const {
  // Wide arithmetic: layer and bottom may hold anything a damaged save gave them.
  const int64_t layer = m_state.layer;
  const int64_t y = bottom;
  int64_t depth = 0;
  switch (m_state.priorityType) {
    case 0:
      depth = 57400 - 4000 * layer - y;
      break;
    case 1:
      depth = 58500 - 4000 * layer - y;
      break;
    case 2:
      depth = 47900 - y;
      break;
    case 3:
      depth = 55900 - 4000 * layer - y;
      break;
    case 4:
      depth = 59900 - 4000 * layer - y;
      break;
    case 5:
      depth = 59900 - y;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(depth);
}

// --- drawing ---------------------------------------------------------------------------------

void CMapChara::AddToDrawList(MapDrawList& list, int32_t orderKey) {
  // Without a picture nothing is drawn, not even after-image copies.
  if (!m_texture) return;
  const MapCharaState& s = m_state;
  // The right and bottom edges are summed in double before Trunc, so a position near the int32
  // limit cannot overflow.
  const Qor::RECT screen {s.screenX, s.screenY, Trunc(static_cast<double>(s.screenX) + s.frameWidth),
                         Trunc(static_cast<double>(s.screenY) + s.frameHeight)};
  // Added only when the rectangle overlaps the view; the after-image below still runs for an
  // off-screen character.
  if (screen.left < CTaskMap::kViewWidth && screen.right >= 0 && screen.top < CTaskMap::kViewHeight &&
      screen.bottom >= 0) {
    MapDrawItem item;
    item.depth = GetDepth(screen.bottom);
    item.orderKey = orderKey;
    item.source = s.frame;
    item.destination = screen;
    item.blendType = s.blendType;
    item.color = s.color;
    // An active effect draws through the effect drawer; otherwise the texture is drawn directly.
    if (s.effectKind != EffectNone && m_effectDrawer) {
      item.drawer = m_effectDrawer.get();
    } else {
      item.texture = m_texture.Get();
    }
    list.push_back(item);
  }

  if (!m_afterImage) return;
  if (boost::shared_ptr<CTaskMap> map = CurrentMap()) {
    // Shifts every kept copy by the scroll change since the last call, then remembers the scroll,
    // so copies keep their map position while the view scrolls.
    m_afterImage->Offset(m_scrollMemoX - map->GetScrollX(), m_scrollMemoY - map->GetScrollY());
    m_scrollMemoX = map->GetScrollX();
    m_scrollMemoY = map->GetScrollY();
  }
  // Copies use the after-image drawer only when it has a flash strength.
  const bool flash = m_afterImage->GetFlashStrength() != 0;
  for (const Qor::CAfterImage::KeptImage& copy : m_afterImage->GetImages()) {
    MapDrawItem item;
    item.depth = GetDepth(copy.destination.bottom);
    item.orderKey = orderKey;
    item.source = copy.source;
    item.destination = copy.destination;
    item.blendType = m_afterImage->GetBlendType();
    item.color = m_afterImage->GetImageColor(copy);
    if (flash && m_afterImageDrawer) {
      item.drawer = m_afterImageDrawer.get();
    } else {
      item.texture = m_texture.Get();
    }
    list.push_back(item);
  }
  // A copy of the current frame and screen rectangle is kept when the after-image's counter reads
  // 0.
  if (m_afterImage->GetCounter() == 0) m_afterImage->Add(s.frame, screen, 0, 0.0f, 0.0f, 0.0f);
}

// --- colour effects --------------------------------------------------------------------------

int32_t CMapChara::GetEffectStrength() const { return m_effectDrawer ? m_effectDrawer->flashStrength : 0; }

void CMapChara::SetEffectStrength(int32_t strength) {
  // The cast keeps the low 8 bits, so 256 reads as 0 and 300 as 44.
  if (m_effectDrawer) m_effectDrawer->flashStrength = static_cast<uint8_t>(strength);
}

bool CMapChara::SetColorEffect(int32_t kind, uint32_t color) {
  // A kind outside none to sepia, or a missing picture, fails and changes nothing.
  if (!m_texture || kind < EffectNone || kind > EffectSepia) return false;
  m_state.effectKind = kind;
  if (kind == EffectNone) {
    m_effectDrawer.reset();
    return true;
  }
  // The drawer is made once and reused; a change of kind only retunes it.
  if (!m_effectDrawer) m_effectDrawer = boost::make_shared<Qor::CGDraw>(kEffectBatchCapacity, m_texture);
  switch (kind) {
    case EffectFlash:
      m_effectDrawer->SetFlashColor(color);
      m_state.effectColor = color;
      break;
    case EffectGray:
      ApplyGrayscaleTone(*m_effectDrawer);
      m_state.effectColor = 0xFFFFFF;
      break;
    default:
      ApplySepiaTone(*m_effectDrawer);
      m_state.effectColor = 0xFFFFFF;
      break;
  }
  return true;
}

void CMapChara::StartColorEffect(int32_t kind, uint32_t color, int32_t ms, int32_t from, int32_t to,
                                 bool returnBack) {
  if (!SetColorEffect(kind, color)) return;
  MapCharaState& s = m_state;
  // Example: 500 ms gives 30 frames and a frame length of 30.0, so a fade from 0 to 255 steps 8.5
  // per frame. A time under one frame still takes one frame.
  const int32_t frames = FramesOf(ms);
  s.framesLeft = frames > 0 ? frames : 1;
  s.effectTime = ms;
  s.effectTo = to;
  s.effectReturn = returnBack;
  s.effectFrom = from;
  s.strengthValue = static_cast<float>(from);
  // No time at all: the one frame jumps to the target.
  const double length = FrameLength(ms);
  s.strengthStep = static_cast<float>(length != 0.0 ? (static_cast<double>(to) - from) / length
                                                    : static_cast<double>(to) - from);
  // Equal ends leave no fade to run.
  if (from == to) s.framesLeft = 0;
}

// --- after-image -----------------------------------------------------------------------------

void CMapChara::MakeAfterImage(int32_t interval, int32_t initialAlpha, float fadeStep, int32_t blendType,
                               uint8_t flash, uint32_t color) {
  // A new after-image replaces any earlier one.
  m_afterImage = boost::make_shared<Qor::CAfterImage>(interval, initialAlpha, blendType, flash, color, fadeStep);
  // An existing drawer is reused and keeps the texture it was made with.
  if (!m_afterImageDrawer) m_afterImageDrawer = boost::make_shared<Qor::CGDraw>(kAfterImageBatchCapacity, m_texture);
  if (flash > 0) {
    m_afterImageDrawer->SetFlashColor(color);
    m_afterImageDrawer->flashStrength = flash;
  }
  m_afterImageDrawer->SetBlendMode(Qor::COLOR_OP_MODULATE, true, blendType);
  // Recording the scroll now makes the first Offset in AddToDrawList zero.
  if (boost::shared_ptr<CTaskMap> map = CurrentMap()) {
    m_scrollMemoX = map->GetScrollX();
    m_scrollMemoY = map->GetScrollY();
  }
}

void CMapChara::DropAfterImage() {
  m_afterImage.reset();
  m_afterImageDrawer.reset();
}

void CMapChara::SetAfterImage(int32_t interval, int32_t initialAlpha, int32_t fadeMs, int32_t blendType,
                              int32_t flashStrength, uint32_t color) {
  if (!m_texture) return;
  const double length = FrameLength(fadeMs);
  float fadeStep = 0.0f;
  if (length != 0.0) {
    // Example: alpha 200 over 1000 ms (60 frames) fades by 200 / 60, about 3.33, per frame.
    fadeStep = static_cast<float>(initialAlpha / length);
  } else if (initialAlpha > 0) {
    // No fade time: a copy is gone at the next frame.
    fadeStep = std::numeric_limits<float>::max();
  }
  // A step that is not above 0, as a negative alpha or time gives, becomes 0.1.
  if (!(fadeStep > 0.0f)) fadeStep = 0.1f;
  // Both interval and alpha must be positive; otherwise any trail is removed.
  if (interval > 0 && initialAlpha > 0) {
    MakeAfterImage(interval, initialAlpha, fadeStep, blendType, static_cast<uint8_t>(flashStrength), color);
  } else {
    DropAfterImage();
  }
}

// --- opacity fade ----------------------------------------------------------------------------

CMapChara::CTaskChangeAlpha::CTaskChangeAlpha(const boost::shared_ptr<CMapChara>& chara, int32_t target, int32_t ms)
    : Qor::CTask(0),
      m_chara(chara),
      m_framesLeft(FramesOf(ms < 0 ? -static_cast<int64_t>(ms) : ms)),
      m_current(0.0f),
      m_step(0.0f),
      m_target(target) {
  // The fade starts from the character's current alpha byte, or from 0 when there is no character.
  if (chara) m_current = static_cast<float>(chara->GetColor() >> 24);
  const double length = FrameLength(ms);
  // Zero time leaves the step at 0 and 0 frames, so the first Update sets the target at once.
  if (length != 0.0) m_step = static_cast<float>((static_cast<double>(target) - m_current) / length);
}

void CMapChara::CTaskChangeAlpha::Update() {
  // The task ends by itself once the character is gone.
  boost::shared_ptr<CMapChara> chara = m_chara.lock();
  if (!chara) {
    End();
    return;
  }
  --m_framesLeft;
  // The final frame sets the exact target. Example: 255 to 0 over 500 ms steps -8.5 for 29 frames
  // and sets 0 on the 30th.
  if (m_framesLeft <= 0) {
    chara->SetAlpha(static_cast<uint32_t>(m_target));
    End();
    return;
  }
  m_current += m_step;
  chara->SetAlpha(static_cast<uint32_t>(Trunc(m_current)));
}
