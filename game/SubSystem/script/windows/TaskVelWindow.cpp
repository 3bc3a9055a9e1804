// The script window task: construction, the per-frame update, placement, the image, the
// message and the busy test.
#include "game/SubSystem/script/windows/TaskVelWindow.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <limits>

#include "game/Core/Common.h"
#include "game/Core/GDebug.h"
#include "game/Core/Path.h"
#include "game/Core/SystemTexts.h"
#include "game/Core/TaskOwner.h"
#include "game/Drawing/DrawText.h"
#include "game/Drawing/TextureLoader.h"
#include "game/SubSystem/anim/ADraw.h"
#include "game/SubSystem/anim/FrameCapture.h"
#include "game/SubSystem/anim/TaskAnimation.h"
#include "game/SubSystem/script/FrameTime.h"
#include "game/SubSystem/script/ScriptLog.h"
#include "game/SubSystem/script/windows/WindowActionFrameAnim.h"

namespace {

// The image drawer's first capacity.
constexpr uint32_t kDrawerCapacity = 64;

// |v| as a size for the text (the most negative int gives the largest).
int32_t Magnitude(int32_t v) {
  if (v == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
  return std::abs(v);
}

// Half of a difference of two ints, truncated toward zero, without overflow.
int32_t HalfDifference(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t {a} - b) / 2); }

// v brought into 0 .. size - 1 (size > 0).
int32_t WrapInto(int32_t v, int32_t size) {
  int64_t r = int64_t {v} % size;
  if (r < 0) r += size;
  return static_cast<int32_t>(r);
}

}  // namespace

CTaskVelWindow::CTaskVelWindow(int priority) : Qor::CTask(priority) {}

CTaskVelWindow::~CTaskVelWindow() {
  if (m_text) {
    m_text->End();
    m_text.reset();
  }
  // Actions go before the drawer they may point at.
  for (auto& slot : m_slots) slot.reset();
}

void CTaskVelWindow::SetPriority(int priority) {
  if (priority >= 1 && priority != GetPriority()) Qor::CTask::SetPriority(priority);
  if (m_text) m_text->SetPriority(ScriptTime::WrapSub(priority, 1));
}

bool CTaskVelWindow::FirstReport(int what) {
  const size_t bit = static_cast<size_t>(what) % m_reported.size();
  if (m_reported.test(bit)) return false;
  m_reported.set(bit);
  return true;
}

// --- update and busy test ----------------------------------------------------------------------

void CTaskVelWindow::Update() {
  for (size_t k = 0; k < m_slots.size(); ++k) {
    // The action is kept for its whole update: it may change the window's slots.
    boost::shared_ptr<IWindowAction> action = m_slots[k];
    if (!action) continue;
    if (!action->Update() && m_slots[k] == action) m_slots[k] = action->GetNext();
  }
}

bool CTaskVelWindow::IsBusy() const {
  if (boost::shared_ptr<CTaskAnimation> animation = GetAnimation(); animation && !animation->IsLoop()) return true;
  if (m_text && !m_text->IsFinished()) return true;
  for (const auto& slot : m_slots) {
    if (slot && !slot->IsEndless()) return true;
  }
  return false;
}

// --- placement ---------------------------------------------------------------------------------

int CTaskVelWindow::GetX() const { return m_centred ? ScriptTime::WrapAdd(m_x, m_w / 2) : m_x; }

int CTaskVelWindow::GetY() const { return m_centred ? ScriptTime::WrapAdd(m_y, m_h / 2) : m_y; }

void CTaskVelWindow::Place(int x, int y) {
  m_x = m_centred ? ScriptTime::WrapSub(x, m_w / 2) : x;
  m_y = m_centred ? ScriptTime::WrapSub(y, m_h / 2) : y;
  if (m_text) m_text->SetPosition(m_x, m_y);
}

void CTaskVelWindow::SetSize(int w, int h) {
  if (m_centred) {
    m_x = ScriptTime::WrapAdd(m_x, HalfDifference(m_w, w));
    m_y = ScriptTime::WrapAdd(m_y, HalfDifference(m_h, h));
  }
  m_w = w;
  m_h = h;
  if (m_text) m_text->SetSize(Magnitude(w), Magnitude(h));
}

void CTaskVelWindow::SetSourceOffset(int x, int y) {
  m_sourceX = m_imageWidth > 0 ? WrapInto(x, m_imageWidth) : x;
  m_sourceY = m_imageHeight > 0 ? WrapInto(y, m_imageHeight) : y;
}

void CTaskVelWindow::SetSourceSize(int w, int h) {
  m_sourceW = w > 0 ? w : 1;
  m_sourceH = h > 0 ? h : 1;
}

void CTaskVelWindow::SetZNow(int z) {
  m_z = z;
  if (m_text) m_text->SetZ(static_cast<uint32_t>(z));
}

void CTaskVelWindow::SetAlphaNow(int alpha) {
  const uint32_t a = static_cast<uint32_t>(alpha) & 0xFFu;
  m_color = (m_color & 0x00FFFFFFu) | (a << 24);
  if (m_text) m_text->SetAlpha(static_cast<uint8_t>(a));
}

void CTaskVelWindow::SetVisible(bool visible) {
  m_visible = visible;
  if (m_text) m_text->SetVisible(visible);
}

// --- image -------------------------------------------------------------------------------------

bool CTaskVelWindow::SetTexture(Qor::QorPtr<Qor::ID3DTexture> texture) {
  if (!texture) {
    if (Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton()) {
      texture = loader->CreateColorTexture(0xFFFFFFFFu);
    }
  }
  if (!m_drawer) m_drawer = boost::make_shared<CADraw>(kDrawerCapacity, Qor::QorPtr<Qor::ID3DTexture>());
  m_drawer->SetTexture(texture);
  const uint32_t width = texture ? texture->GetWidth() : 0;
  const uint32_t height = texture ? texture->GetHeight() : 0;
  m_imageWidth = width == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(width, std::numeric_limits<int32_t>::max()));
  m_imageHeight =
      height == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(height, std::numeric_limits<int32_t>::max()));
  SetSize(m_imageWidth, m_imageHeight);
  m_sourceW = m_imageWidth;
  m_sourceH = m_imageHeight;
  return true;
}

void CTaskVelWindow::LoadImage(const std::string& name) {
  m_imageName = name;
  if (name.empty()) {
    m_drawer.reset();
    return;
  }
  m_blendType = 0;
  if (name.size() < 3) return;
  const std::string lower = Qor::ToLower(name);
  if (lower.compare(lower.size() - 3, 3, "csv") == 0) {
    auto action = boost::make_shared<CWindowActionFrameAnim>(this, name);
    // A table that failed to load gives no animation.
    if (!action->IsLoaded()) return;
    AddAction(action);
    action->Seek(0, 0);
    return;
  }
  // The name is taken under the game folder; the file layer refuses a path that leaves it.
  const std::string path = Qor::MakePath(Qor::FolderKind::Root, name);
  Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton();
  Qor::QorPtr<Qor::ID3DTexture> texture;
  if (loader != nullptr) texture = loader->LoadTexture(path);
  // Only an image that was read is kept in the loader's cache.
  if (loader != nullptr && texture && loader->IsCached(path)) {
    SetTexture(texture);
    return;
  }
  ScriptLogWrite(name + Qor::Texts::kWindowNotFound);
}

void CTaskVelWindow::SetColorImage(uint32_t color) {
  Qor::QorPtr<Qor::ID3DTexture> texture;
  if (Qor::CTextureLoader* loader = Qor::CTextureLoader::GetSingleton()) texture = loader->CreateColorTexture(color);
  SetTexture(texture);
}

void CTaskVelWindow::CaptureScreen() {
  CCommon* common = CCommon::GetSingleton();
  if (common == nullptr) return;
  Qor::QorPtr<Qor::ID3DTexture> texture =
      FrameCapture::CopyTargetOnDevice(common->sceneInComposedTarget ? common->composedTarget : common->sceneTarget,
                                       common->display16Bit != 0, common->clearColor);
  if (texture) SetTexture(texture);
}

CTaskVelWindow::Placement CTaskVelWindow::GetPlacement() const {
  Placement p;
  p.x = m_x;
  p.y = m_y;
  p.w = m_w;
  p.h = m_h;
  p.sourceX = m_sourceX;
  p.sourceY = m_sourceY;
  p.sourceW = m_sourceW;
  p.sourceH = m_sourceH;
  if (m_text) {
    p.textPosition = m_text->GetPosition();
    p.textW = m_text->GetWidth();
    p.textH = m_text->GetHeight();
  }
  return p;
}

void CTaskVelWindow::SetPlacement(const Placement& p) {
  m_x = p.x;
  m_y = p.y;
  m_w = p.w;
  m_h = p.h;
  m_sourceX = p.sourceX;
  m_sourceY = p.sourceY;
  m_sourceW = p.sourceW;
  m_sourceH = p.sourceH;
  if (m_text) {
    m_text->SetPosition(p.textPosition.x, p.textPosition.y);
    m_text->SetSize(p.textW, p.textH);
  }
}

// --- message and animation ---------------------------------------------------------------------

void CTaskVelWindow::MakeText(int priority, int x, int y, int w, int h) {
  m_text = NewTask<Qor::CDrawText>(priority);
  m_text->SetPosition(x, y);
  m_text->SetSize(Magnitude(w), Magnitude(h));
  m_text->SetZ(static_cast<uint32_t>(m_z));
  m_text->SetVisible(m_visible);
}

void CTaskVelWindow::Msg(const std::string& text) {
  m_message = text;
  if (!m_text) {
    if (text.empty()) return;
    MakeText(ScriptTime::WrapSub(GetPriority(), 1), m_x, m_y, m_w, m_h);
  }
  if (m_w == 0 && m_h == 0) {
    // The text's page follows the window's size, 0 x 0 here. A restored text of another size
    // (only a damaged save has one) would otherwise have its canvas grown to that size first,
    // although measuring needs no canvas.
    m_text->SetSize(0, 0);
    Qor::SIZE size;
    m_text->SetText(text, &size);
    // The image size never goes below 1 (an empty text measures 0 x 0).
    m_imageWidth = std::max(size.cx, 1);
    m_imageHeight = std::max(size.cy, 1);
    m_sourceW = size.cx;
    m_sourceH = size.cy;
    SetSize(size.cx, size.cy);
  }
  m_text->SetText(text);
}

void CTaskVelWindow::SetAnimation(int number, bool loop) {
  StopAnimation();
  // The task system owns the animation; the window only follows it.
  boost::shared_ptr<CTaskAnimation> animation = NewTask<CTaskAnimation>();
  m_animation = animation;
  animation->Load(number);
  animation->SetDrawer(m_drawer);
  animation->Start(loop, loop);
}

void CTaskVelWindow::StopAnimation() {
  if (boost::shared_ptr<CTaskAnimation> animation = m_animation.lock()) animation->End();
  m_animation.reset();
}

boost::shared_ptr<CTaskAnimation> CTaskVelWindow::GetAnimation() const {
  // The animation counts as long as the task set still holds it, ended or not: a one-shot
  // animation keeps its window busy until the update pass has removed it.
  boost::shared_ptr<CTaskAnimation> animation = m_animation.lock();
  if (animation && !animation->IsInSet()) animation.reset();
  return animation;
}

// --- actions -----------------------------------------------------------------------------------

void CTaskVelWindow::AddAction(const boost::shared_ptr<IWindowAction>& action) {
  if (!action) return;
  if (action->IsCustomDraw()) {
    m_slots[ACTION_CUSTOM_DRAW_SLOT] = action;
    return;
  }
  const int kind = action->GetType();
  if (kind < 0 || kind >= kWindowActionSlots) return;
  boost::shared_ptr<IWindowAction>& slot = m_slots[static_cast<size_t>(kind)];
  if (!slot || slot->IsEndless()) {
    slot = action;
  } else {
    slot->Append(action, 0);
  }
}
