// The module's exports, the device's life cycle and the objects' bookkeeping, through the real
// library.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "D3DFixture.h"

namespace D3DTest {
namespace {

using namespace Qor;

using D3DModule = D3DModuleTest;

TEST_F(D3DModule, VersionTextAndModuleIdentifier) {
  char buffer[16];
  // Fills the buffer with 0xCC, so any byte written past the text shows up.
  std::memset(buffer, 0xCC, sizeof buffer);
  s_version(buffer);
  EXPECT_STREQ(buffer, "6.8.0.0");
  EXPECT_EQ(static_cast<unsigned char>(buffer[8]), 0xCC);
  QorGUID id = IID_QorModule;
  // Flipping one bit in the last byte of the module identifier is enough for s_create to refuse
  // it. A valid identifier of another interface is refused as well.
  id.Data4[7] ^= 1;
  EXPECT_EQ(s_create(&id), nullptr);
  EXPECT_EQ(s_create(&IID_ID3DTexture), nullptr);
}

TEST_F(D3DModule, DeviceLifeCycle) {
  // A second module object has no device, so each call that needs one fails.
  auto* other = static_cast<IQorD3D*>(s_create(&IID_QorModule));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->TestCooperativeLevel(), D3DERR_INVALIDCALL);
  EXPECT_FALSE(other->ReleaseDevice());
  EXPECT_FALSE(other->BeginScene());
  EXPECT_FALSE(other->SetRenderTarget(nullptr));
  // Without a device no texture can be made.
  auto* texture = static_cast<ID3DTexture*>(other->CreateInstance(&IID_ID3DTexture));
  EXPECT_FALSE(texture->Create(16, 16, false, false));
  texture->Release();
  // A null window, adapter 3 or a zero width each makes CreateDevice fail.
  EXPECT_FALSE(other->CreateDevice(nullptr, 0, 640, 480, false, false));
  EXPECT_FALSE(other->CreateDevice(s_window->GetHandle(), 3, 640, 480, false, false));
  EXPECT_FALSE(other->CreateDevice(s_window->GetHandle(), 0, 0, 480, false, false));
  // Release returns 0 here because this was the object's only reference.
  EXPECT_EQ(other->Release(), 0);

  // The fixture's device: a second creation fails and keeps it.
  EXPECT_FALSE(m_d3d->CreateDevice(s_window->GetHandle(), 0, 320, 240, false, false));
  EXPECT_EQ(m_d3d->TestCooperativeLevel(), D3D_OK);
  EXPECT_TRUE(m_d3d->BeginScene());
  m_d3d->EndScene();
  EXPECT_TRUE(m_d3d->Present());
}

TEST_F(D3DModule, AdapterInformationComesFromTheOpenGLDevice) {
  AdapterInfo info;
  // A zero width, a zero height or a null output makes the call fail before anything is filled in.
  EXPECT_FALSE(m_d3d->GetAdapterInfo(&info, 0, 480, false));
  EXPECT_FALSE(m_d3d->GetAdapterInfo(&info, 640, 0, false));
  EXPECT_FALSE(m_d3d->GetAdapterInfo(nullptr, 640, 480, false));
  ASSERT_TRUE(m_d3d->GetAdapterInfo(&info, 640, 480, true));
  EXPECT_GT(std::strlen(info.description), 0u);
  EXPECT_EQ(info.vertexProcessing, VERTEX_PROCESSING_PURE_HARDWARE);
  // Textures must go to at least 2048 and be square at the largest size.
  EXPECT_GE(info.maxTextureWidth, 2048u);
  EXPECT_EQ(info.maxTextureWidth, info.maxTextureHeight);
  EXPECT_TRUE(info.a8r8g8b8Textures);
  EXPECT_TRUE(info.a4r4g4b4Textures);

  // Before any device exists the module asks OpenGL on its own.
  auto* fresh = static_cast<IQorD3D*>(s_create(&IID_QorModule));
  AdapterInfo before;
  ASSERT_TRUE(fresh->GetAdapterInfo(&before, 640, 480, false));
  EXPECT_STREQ(before.description, info.description);
  EXPECT_EQ(before.maxTextureWidth, info.maxTextureWidth);
  fresh->Release();
}

TEST_F(D3DModule, CreateInstanceKnowsItsIdentifiersAndEveryObjectHoldsTheRoot) {
  // Each object made through CreateInstance adds one to the root's count, and releasing all five
  // returns it to where it was.
  const int32_t before = m_d3d->GetRefCount();
  std::vector<IQorInterface*> made;
  for (const QorGUID* id : {&IID_ID3DRender, &IID_ID3DLineRender, &IID_ID3DTexture, &IID_ID3DVideoTexture,
                            &IID_ID3DBackBuffer}) {
    IQorInterface* object = m_d3d->CreateInstance(id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
    made.push_back(object);
  }
  EXPECT_EQ(m_d3d->GetRefCount(), before + 5);
  for (IQorInterface* object : made) object->Release();
  EXPECT_EQ(m_d3d->GetRefCount(), before);
  QorGUID unknown = IID_ID3DRender;
  // Changing only Data1 makes the identifier unknown. IID_Direct3D9 and a null identifier are
  // refused as well.
  unknown.Data1 = 0x51A0F02F;
  EXPECT_EQ(m_d3d->CreateInstance(&unknown), nullptr);
  EXPECT_EQ(m_d3d->CreateInstance(&IID_Direct3D9), nullptr);
  EXPECT_EQ(m_d3d->CreateInstance(nullptr), nullptr);
}

TEST_F(D3DModule, TexturesAreAllocatedAtPowerOfTwoSizes) {
  const struct {
    uint32_t w, h, tw, th;
  } cases[] = {{640, 480, 1024, 512}, {1, 1, 1, 1}, {33, 16, 64, 16}, {256, 257, 256, 512}};
  for (const auto& c : cases) {
    ID3DTexture* texture = MakeTexture(c.w, c.h);
    EXPECT_EQ(texture->GetWidth(), c.w);
    EXPECT_EQ(texture->GetHeight(), c.h);
    EXPECT_EQ(texture->GetTextureWidth(), c.tw);
    EXPECT_EQ(texture->GetTextureHeight(), c.th);
  }
  auto* texture = Make<ID3DTexture>(IID_ID3DTexture);
  // Zero sizes, one more than the largest width, and the largest unsigned values all fail. A
  // failed Create leaves nothing to lock.
  EXPECT_FALSE(texture->Create(0, 16, false, false));
  EXPECT_FALSE(texture->Create(16, 0, false, false));
  AdapterInfo info;
  ASSERT_TRUE(m_d3d->GetAdapterInfo(&info, 640, 480, false));
  EXPECT_FALSE(texture->Create(info.maxTextureWidth + 1, 16, false, false));
  EXPECT_FALSE(texture->Create(0xFFFFFFFFu, 0xFFFFFFFFu, false, false));
  LockedRect rect{};
  EXPECT_FALSE(texture->Lock(&rect, false));
}

TEST_F(D3DModule, NewTextureIsTransparentBlackAndLocksOnceAtATime) {
  ID3DTexture* texture = MakeTexture(3, 5);
  LockedRect rect{};
  ASSERT_TRUE(texture->Lock(&rect, false));
  // A 3 x 5 texture is allocated 4 x 8, so each row is 4 texels of 4 bytes, and the check covers
  // all 8 allocated rows.
  EXPECT_EQ(rect.Pitch, 16);
  std::vector<uint8_t> zeros(static_cast<size_t>(rect.Pitch) * 8, 0);
  EXPECT_EQ(std::memcmp(rect.pBits, zeros.data(), zeros.size()), 0);
  LockedRect second{};
  // A second lock is refused while the first is held.
  EXPECT_FALSE(texture->Lock(&second, false));
  texture->Unlock();
  texture->Unlock();  // without a lock: nothing
  EXPECT_TRUE(texture->Lock(&second, false));
  texture->Unlock();

  // Made again at another size, the object serves anew; destroyed, it cannot be locked.
  ASSERT_TRUE(texture->Create(100, 20, true, false));
  EXPECT_EQ(texture->GetTextureWidth(), 128u);
  ASSERT_TRUE(texture->Lock(&rect, false));
  // Made again at 100 x 20 with 16-bit texels, the texture is 128 wide, giving rows of 256 bytes.
  EXPECT_EQ(rect.Pitch, 256);
  texture->Unlock();
  texture->Destroy();
  EXPECT_FALSE(texture->Lock(&rect, false));
}

TEST_F(D3DModule, OnlyRenderTargetsCanBeTargets) {
  ID3DTexture* target = MakeTexture(64, 64, false, true);
  ID3DTexture* plain = MakeTexture(64, 64);
  EXPECT_TRUE(m_d3d->SetRenderTarget(target));
  EXPECT_EQ(m_d3d->GetRenderTarget(), target);
  // A texture that is not a render target is refused, and the current target stays in place.
  EXPECT_FALSE(m_d3d->SetRenderTarget(plain));
  EXPECT_EQ(m_d3d->GetRenderTarget(), target);
  // A null target is accepted and then reported as the current target.
  EXPECT_TRUE(m_d3d->SetRenderTarget(nullptr));
  EXPECT_EQ(m_d3d->GetRenderTarget(), nullptr);
}

TEST_F(D3DModule, SpriteRendererChecksItsArguments) {
  auto* render = Make<ID3DRender>(IID_ID3DRender);
  // A capacity of 0 or 0x7FFFFFFF is refused, while 32768 is accepted.
  EXPECT_FALSE(render->Create(0));
  EXPECT_FALSE(render->Create(0x7FFFFFFF));
  EXPECT_TRUE(render->Create(32768));
  EXPECT_EQ(render->GetCapacity(), 32768u);
  // A null texture and a texture never created are both refused, and the renderer keeps no
  // texture.
  EXPECT_FALSE(render->SetTexture(nullptr));
  auto* uncreated = Make<ID3DTexture>(IID_ID3DTexture);
  EXPECT_FALSE(render->SetTexture(uncreated));
  EXPECT_EQ(render->GetTexture(), nullptr);

  // Without a texture nothing is queued or drawn.
  ID3DTexture* target = MakeTexture(8, 8, false, true);
  StartFrame(target, 0xFF000000);
  const uint32_t calls = m_hook->GetDrawCallCount();
  const SpriteQuad quad = MakeQuad(0, 0, 1, 1, 0, 0, 4, 4);
  // Without a texture, AddSprite and Flush add no draw call.
  render->AddSprite(&quad, 0, 0, 0, 0);
  render->Flush();
  EXPECT_EQ(m_hook->GetDrawCallCount(), calls);

  render->SetBlendMode(2, true, 5);
  // A call with an operation of 3 or a type of 8 is ignored whole, so the values 2, true and 5 set
  // just before survive both calls.
  render->SetBlendMode(3, false, 0);
  render->SetBlendMode(0, false, 8);
  int32_t op = 0, type = 0;
  bool blend = false;
  render->GetBlendMode(&op, &blend, &type);
  EXPECT_EQ(op, 2);
  EXPECT_TRUE(blend);
  EXPECT_EQ(type, 5);
  // An operation and type of -1 are accepted. GetBlendMode accepts a null pointer for the blend
  // flag.
  render->SetBlendMode(-1, false, -1);
  render->GetBlendMode(&op, nullptr, &type);
  EXPECT_EQ(op, -1);
  EXPECT_EQ(type, -1);

  // One draw call per flush, whatever the number of quads.
  ID3DTexture* white = MakeImage(1, 1, {0xFFFFFFFF});
  ASSERT_TRUE(render->SetTexture(white));
  // A thousand quads, within the capacity of 32768, go out in a single draw call.
  for (int i = 0; i < 1000; ++i) render->AddSprite(&quad, 0, 0, 0, 0);
  render->Flush();
  EXPECT_EQ(m_hook->GetDrawCallCount(), calls + 1);
  render->Flush();  // empty: nothing
  EXPECT_EQ(m_hook->GetDrawCallCount(), calls + 1);
}

TEST_F(D3DModule, LineRendererKeepsItsPointList) {
  auto* line = Make<ID3DLineRender>(IID_ID3DLineRender);
  // A line needs at least two points, so a capacity of 1 is refused.
  EXPECT_FALSE(line->Create(1));
  EXPECT_TRUE(line->Create(2));
  EXPECT_EQ(line->GetCapacity(), 2u);
  EXPECT_EQ(line->GetPoint(0), nullptr);
  auto point = [](int x, int y) { return LinePoint{x, y, 0, 0xFFFFFFFF, 0xFFFFFFFF}; };
  LinePoint p;
  p = point(0, 0);
  line->PushBack(&p);
  line->PushBack(&p);  // same place as the last: ignored
  EXPECT_EQ(line->GetCount(), 1u);
  p = point(10, 0);
  line->PushBack(&p);
  p = point(0, 0);
  line->PushFront(&p);  // same place as the first: ignored
  p = point(-5, 0);
  line->PushFront(&p);
  EXPECT_EQ(line->GetCount(), 3u);
  p = point(5, 5);
  line->Insert(1, &p);  // (-5,0) (5,5) (0,0) (10,0)
  p = point(0, 0);
  line->Insert(1, &p);  // the point at 1 or after it is there already: ignored
  p = point(20, 0);
  line->Insert(99, &p);  // past the end: appended
  // The list holds five points though the capacity is 2; the capacity did not limit PushBack or
  // Insert.
  ASSERT_EQ(line->GetCount(), 5u);
  EXPECT_EQ(line->GetPoint(1)->x, 5);
  EXPECT_EQ(line->GetPoint(4)->x, 20);
  EXPECT_EQ(line->GetPoint(99)->x, -5);  // out of range: the first point
  line->PopFront();
  line->PopBack();  // (5,5) (0,0) (10,0)
  p = point(5, 5);
  line->Insert(2, &p);  // (5,5) (0,0) (5,5) (10,0)
  line->RemoveAt(1);    // the two (5,5) meet and become one
  EXPECT_EQ(line->GetCount(), 2u);
  line->Clear();
  EXPECT_EQ(line->GetCount(), 0u);
  line->SetWidth(2.5f);
  EXPECT_EQ(line->GetWidth(), 2.5f);
  // A null texture is refused, while an ordinary texture that is not a render target is accepted.
  EXPECT_FALSE(line->SetTexture(nullptr));
  ID3DTexture* texture = MakeTexture(4, 4);
  EXPECT_TRUE(line->SetTexture(texture));
  EXPECT_EQ(line->GetTexture(), texture);
}

// The slot of a virtual operation in its interface's table (the platform's C++ ABI keeps the
// table offset plus one in a pointer to a virtual member).
template <class Member>
std::ptrdiff_t SlotOf(Member member) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  // The member pointer must be two words, a function entry and an adjustment, for the copy to read
  // it.
  static_assert(sizeof(Member) == sizeof(Representation));
  Representation r;
  std::memcpy(&r, &member, sizeof r);
  // The entry holds the byte offset plus one. On a 64-bit build, slot 3 is stored as 25, and (25 -
  // 1) / 8 gives 3.
  return static_cast<std::ptrdiff_t>((r.pointer - 1) / sizeof(void*));
}

TEST(D3DInterfaceLayout, LineRendererHasItsDestructorBeforeItsLastOperation) {
  // After the three counting operations: GetTexture 3 ... GetWidth 21, the destructor's two
  // entries, then the five-argument operation.
  EXPECT_EQ(SlotOf(&ID3DLineRender::GetTexture), 3);
  EXPECT_EQ(SlotOf(&ID3DLineRender::Draw), 9);
  EXPECT_EQ(SlotOf(&ID3DLineRender::Reserved3), 18);
  EXPECT_EQ(SlotOf(&ID3DLineRender::GetWidth), 21);
  // GetWidth at 21 and Reserved5 at 24 leave slots 22 and 23 for the destructor's two entries.
  EXPECT_EQ(SlotOf(&ID3DLineRender::Reserved5), 24);
}

TEST_F(D3DModule, VideoTextureOpensNothingYet) {
  auto* video = Make<ID3DVideoTexture>(IID_ID3DVideoTexture);
  EXPECT_EQ(video->GetTexture(), nullptr);
  // Opening with no source fails, and the object stays as it was made: no texture, state not open,
  // and zero duration.
  EXPECT_FALSE(video->Open(nullptr, "avi", false, 0, false, nullptr));
  EXPECT_EQ(video->GetState(), VIDEO_NOT_OPEN);
  EXPECT_EQ(video->GetDuration(), 0u);
}

}  // namespace
}  // namespace D3DTest
