/*
 * Keeps a polyline as a deque of points under the renderer's lock. At each Draw the points become
 * a triangle strip of two vertices per point, set half the width to each side. Create fixes the
 * capacity in points, and only that many points from the front are drawn. Lost and reset notices
 * switch drawing off and on. Draw holds the module lock throughout. It copies the vertices and the
 * texture under its own lock, then takes the texture's lock and its own again for the draw. Points
 * at the same x,y as a neighbour are refused or removed.
 */
#include "modules/d3d/D3DLineRender.h"

#include <cmath>
#include <utility>

#include "modules/d3d/D3DTexture.h"
#include "modules/d3d/QorD3D.h"

namespace Qor {

namespace {

bool SamePlace(const LinePoint& a, const LinePoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Vertices 2i and 2i+1 straddle point i, so each segment becomes two triangles of the strip.
std::vector<Platform::GLVertex> BuildRibbonVertices(const std::deque<LinePoint>& points, float width,
                                                    uint32_t maxPoints) {
  std::vector<Platform::GLVertex> vertices;
  // Points beyond maxPoints are left out; with fewer than two points the result is empty.
  const size_t n = std::min<size_t>(points.size(), maxPoints);
  if (n < 2) return vertices;
  vertices.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const LinePoint& p = points[i];
    // The direction towards the next point; the last point keeps the one before it.
    const LinePoint& from = i + 1 < n ? p : points[i - 1];
    const LinePoint& to = i + 1 < n ? points[i + 1] : p;
    // Coordinates are widened to 64 bits before subtracting, so the difference cannot overflow
    // their own type.
    const float dx = static_cast<float>(static_cast<int64_t>(from.x) - to.x);
    const float dy = static_cast<float>(static_cast<int64_t>(from.y) - to.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two points on one spot have no direction: the ribbon narrows to nothing there.
    float h = length > 0.0f && std::isfinite(length) ? width / length : 0.0f;
    // A width that is infinite or NaN also makes h non-finite, and it collapses to zero too.
    if (!std::isfinite(h)) h = 0.0f;
    // Example: width 4 from (0,0) towards (10,0) gives dx -10, dy 0, length 10, h 0.4, ox 0 and oy
    // -2. The vertices then sit at y+2 and y-2, two units each side.
    const float ox = h * dy / 2.0f;
    const float oy = h * dx / 2.0f;
    // Maps a z of 0 to 0.4 and a z of 65535 to 0.5.
    const float z = static_cast<float>(p.z) / 65535.0f * 0.1f + 0.4f;
    const auto x = static_cast<float>(p.x);
    const auto y = static_cast<float>(p.y);
    // color0 runs along one side and color1 along the other; texture coordinates are left at zero.
    vertices[i * 2] = Platform::GLVertex{x + ox, y - oy, z, 1.0f, p.color0, 0.0f, 0.0f};
    vertices[i * 2 + 1] = Platform::GLVertex{x - ox, y + oy, z, 1.0f, p.color1, 0.0f, 0.0f};
  }
  return vertices;
}

// The root is held and the renderer is registered for lost and reset notices until destruction.
CD3DLineRender::CD3DLineRender(CQorD3D* root) : m_root(root) {
  m_root->AddRef();
  m_root->Register(this);
}

CD3DLineRender::~CD3DLineRender() {
  m_root->Unregister(this);
  // Drops the reference that SetTexture took.
  if (m_texture != nullptr) m_texture->Release();
  m_root->Release();
}

ID3DTexture* CD3DLineRender::GetTexture() { return m_texture; }

// Accepts only a created texture of this module and holds a reference to it. A null texture clears
// the current one but still returns false; any other texture leaves things unchanged and returns
// false.
bool CD3DLineRender::SetTexture(ID3DTexture* texture) {
  CD3DTexture* previous = nullptr;
  bool held = false;
  {
    std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (texture == nullptr) {
      // The ribbon is drawn untextured from now on.
      previous = std::exchange(m_texture, nullptr);
    } else {
      auto* ours = dynamic_cast<CD3DTexture*>(texture);
      if (ours != nullptr && ours->IsCreated()) {
        ours->AddRef();
        previous = std::exchange(m_texture, ours);
        held = true;
      }
    }
  }
  // The old texture is released only after both locks are dropped.
  if (previous != nullptr) previous->Release();
  return held;
}

uint32_t CD3DLineRender::GetCapacity() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The capacity is counted in points, two vertices each.
  return m_vertexCapacity / 2;
}

bool CD3DLineRender::Create(uint32_t maxPoints) {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A strip needs at least two points, and the bound keeps maxPoints*2 at or under
  // kMaxPrimitiveCount.
  if (maxPoints < 2 || maxPoints > CQorD3D::kMaxPrimitiveCount / 2 || m_root->GetDevice() == nullptr) return false;
  m_vertexCapacity = maxPoints * 2;
  // Reuses the reset path to mark resources present, so calling Create again only changes the
  // capacity.
  return OnResetDevice();
}

void CD3DLineRender::GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_blend.Report(colorOp, alphaBlend, blendType);
}

void CD3DLineRender::SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) {
  if (!BlendSettings::Accepts(colorOp, blendType)) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_blend = BlendSettings {colorOp, alphaBlend, blendType};
}

void CD3DLineRender::Draw() {
  std::lock_guard<std::recursive_mutex> moduleLock(m_root->ModuleLock());
  std::vector<Platform::GLVertex> vertices;
  CD3DTexture* texture = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Building from a copy lets the points change while the device call runs.
    if (m_points.size() < 2 || !m_resources) return;
    vertices = BuildRibbonVertices(m_points, m_width, m_vertexCapacity / 2);
    texture = m_texture;
  }
  Platform::GLDevice* device = m_root->GetDevice();
  if (device == nullptr || m_root->IsLost()) return;
  // If a texture is being written elsewhere, Draw waits for it; if the wait fails, nothing is
  // drawn.
  if (texture != nullptr && !texture->WaitUnlocked()) return;
  Platform::GLDevice::Use use = m_root->EnterForDrawing();
  Platform::GLTexture* target = nullptr;
  if (!use || !m_root->PrepareTarget(&target)) return;
  const Platform::GLEffect effect = m_root->GetActiveEffect();

  std::unique_lock<std::recursive_mutex> textureLock;
  Platform::GLTexture* glTexture = nullptr;
  if (texture != nullptr) {
    // The texture's lock stays held from preparation through DrawStrip, so the texture cannot
    // change in between.
    textureLock = std::unique_lock<std::recursive_mutex>(texture->TextureLock());
    glTexture = texture->PrepareForDraw(*device);
    if (glTexture == nullptr) return;
  }
  // Re-taken to read the blend settings, after the texture lock, in the same order Flush uses.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const Platform::GLDrawState state = m_blend.DrawState(effect);
  if (device->DrawStrip(target, glTexture, state, vertices.data(), static_cast<uint32_t>(vertices.size()))) {
    // The root is told the target was drawn only when DrawStrip reports success.
    m_root->TargetDrawn();
  }
}

void CD3DLineRender::PushFront(const LinePoint* point) {
  if (point == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Skips a point at the same x,y as the neighbour it would touch, so that consecutive points stay
  // apart.
  if (!m_points.empty() && SamePlace(m_points.front(), *point)) return;
  m_points.push_front(*point);
}

void CD3DLineRender::PushBack(const LinePoint* point) {
  if (point == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_points.empty() && SamePlace(m_points.back(), *point)) return;
  m_points.push_back(*point);
}

void CD3DLineRender::Insert(uint32_t index, const LinePoint* point) {
  if (point == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // An index at or past the end appends through PushBack, which re-locks the recursive mutex and
  // makes its own duplicate check.
  if (index >= m_points.size()) {
    PushBack(point);
    return;
  }
  if (SamePlace(m_points[index], *point)) return;
  if (index + 1 < m_points.size() && SamePlace(m_points[index + 1], *point)) return;
  m_points.insert(m_points.begin() + index, *point);
}

void CD3DLineRender::PopFront() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_points.empty()) m_points.pop_front();
}

void CD3DLineRender::PopBack() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_points.empty()) m_points.pop_back();
}

void CD3DLineRender::RemoveAt(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (index >= m_points.size()) return;
  m_points.erase(m_points.begin() + index);
  // Removal can bring equal points together, so every point equal to its predecessor is erased.
  // For example, (0,0),(5,5),(0,0) with index 1 removed leaves a single (0,0).
  for (size_t i = 1; i < m_points.size();) {
    if (SamePlace(m_points[i], m_points[i - 1])) {
      m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

const LinePoint* CD3DLineRender::GetPoint(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_points.empty()) return nullptr;
  // An out-of-range index returns the first point, not null. The pointer refers into the deque, so
  // later edits can invalidate it.
  return index < m_points.size() ? &m_points[index] : &m_points.front();
}

uint32_t CD3DLineRender::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return static_cast<uint32_t>(m_points.size());
}

// Both reserved entries accept their arguments and do nothing.
void CD3DLineRender::Reserved3(int32_t, int32_t, int32_t) {}
void CD3DLineRender::Reserved5(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void CD3DLineRender::Clear() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_points.clear();
}

void CD3DLineRender::SetWidth(float width) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_width = width;
}

float CD3DLineRender::GetWidth() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_width;
}

void CD3DLineRender::OnLostDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Draw returns early from now until OnResetDevice succeeds.
  m_resources = false;
}

bool CD3DLineRender::OnResetDevice() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Reset fails until Create has set a capacity.
  if (m_vertexCapacity == 0) return false;
  m_resources = true;
  return true;
}

}  // namespace Qor
