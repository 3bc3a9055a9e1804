// The drawing module QorD3D6: its root (the device and its life cycle) and the objects the root
// creates: textures and render targets, the sprite renderer, the line renderer, the back-buffer
// accessor, effects and the video texture.
//
// Coordinates are pixels of the current render target with row 0 at the top; texture contents
// are read and written through Lock with row 0 first. Colours are 32-bit ARGB.
//
// Threads: the device may be created on one thread (the main thread at start-up) and drawn
// with on another (the game thread). The drawing context follows the thread that draws: the
// thread that creates the device lets go of it when CreateDevice returns, the first thread that
// draws takes it and keeps it until it ends. Texture Lock and Unlock work from any thread.
#pragma once

#include <cstdint>

#include "interfaces/IDataStream.h"
#include "interfaces/IFilterPlugin.h"
#include "interfaces/QorModule.h"

namespace Qor {

// Identifiers given to IQorD3D::CreateInstance.
inline constexpr QorGUID IID_ID3DRender = QOR_IID(0x51A0F020);
inline constexpr QorGUID IID_ID3DLineRender = QOR_IID(0x51A0F021);
inline constexpr QorGUID IID_ID3DTexture = QOR_IID(0x51A0F022);
inline constexpr QorGUID IID_ID3DVideoTexture = QOR_IID(0x51A0F023);
inline constexpr QorGUID IID_ID3DBackBuffer = QOR_IID(0x51A0F024);
inline constexpr QorGUID IID_Direct3D9 = QOR_IID(0x51A0F025);        // no object here: always null
inline constexpr QorGUID IID_Direct3DDevice9 = QOR_IID(0x51A0F026);  // no object here: always null
inline constexpr QorGUID IID_ID3DFaultHook = QOR_IID(0x51A0F027);    // tests only: ID3DFaultHook

// Results of IQorD3D::TestCooperativeLevel.
inline constexpr int32_t D3D_OK = 0;
inline constexpr int32_t D3DERR_DEVICELOST = static_cast<int32_t>(0x88760868u);      // lost, cannot be reset yet
inline constexpr int32_t D3DERR_DEVICENOTRESET = static_cast<int32_t>(0x88760869u);  // lost, ready to be reset
inline constexpr int32_t D3DERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);     // no device

// How the device processes vertices (a recommendation of GetAdapterInfo, a choice of CreateDevice).
enum VertexProcessing : int32_t {
  VERTEX_PROCESSING_PURE_HARDWARE = 0,
  VERTEX_PROCESSING_MIXED = 1,
  VERTEX_PROCESSING_SOFTWARE = 2,
};

// What IQorD3D::GetAdapterInfo reports.
struct AdapterInfo {
  char description[512];       // the adapter's name, NUL-terminated
  int32_t vertexProcessing;    // the recommended VertexProcessing
  uint32_t totalVideoMemory;   // bytes
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
  bool a8r8g8b8Textures;       // A8R8G8B8 textures are supported
  bool a4r4g4b4Textures;       // A4R4G4B4 textures are supported
  bool modeExists;             // the display lists the asked full-screen mode
};

// Colour of a drawn pixel before blending (alpha is always texture alpha x vertex alpha).
enum ColorOp : int32_t {
  COLOR_OP_MODULATE = 0,  // texture colour x vertex colour
  COLOR_OP_ADD = 1,       // texture colour + vertex colour, saturated
  COLOR_OP_DIFFUSE = 2,   // vertex colour only
};

// Source and destination factors of alpha blending (colour and alpha alike, added).
enum BlendType : int32_t {
  BLEND_ALPHA = 0,            // source alpha, inverse source alpha
  BLEND_ADD = 1,              // source alpha, one
  BLEND_INV_MULTIPLY = 2,     // zero, inverse source colour
  BLEND_MULTIPLY = 3,         // destination colour, zero
  BLEND_INVERT = 4,           // inverse destination colour, zero
  BLEND_MULTIPLY_ADD = 5,     // destination colour, one
  BLEND_PREMULTIPLIED = 6,    // one, inverse source alpha
  BLEND_SCREEN = 7,           // inverse destination colour, one
};

// State of a video texture.
enum VideoState : int32_t {
  VIDEO_STOPPED = 0,
  VIDEO_PLAYING = 1,
  VIDEO_ENDED = 2,
  VIDEO_PAUSED = 3,
  VIDEO_NOT_OPEN = 4,
};

// One quad of the sprite renderer. Corners 0 and 3, and 1 and 2, are diagonally opposite (the
// quad is split along the diagonal from corner 0 to corner 3).
struct SpriteQuad {
  int32_t u[4];       // source x of each corner, in texels
  int32_t v[4];       // source y of each corner, in texels
  int32_t x[4];       // destination x, in pixels
  int32_t y[4];       // destination y, in pixels
  uint32_t z[4];      // depth 0..65535 (larger is farther)
  float w[4];         // 1.0 for flat sprites; becomes the vertex's reciprocal w
  uint32_t color[4];  // ARGB
};
static_assert(sizeof(SpriteQuad) == 112);

// One point of the line renderer's ribbon.
struct LinePoint {
  int32_t x;
  int32_t y;
  int32_t z;         // depth 0..65535, as a sprite corner's
  uint32_t color0;   // ARGB of one side of the ribbon
  uint32_t color1;   // ARGB of the other side
};
static_assert(sizeof(LinePoint) == 20);

// What ID3DTexture::Lock gives: the pixels of the whole allocated texture, row 0 first.
struct LockedRect {
  int32_t Pitch;  // bytes from one row to the next
  void* pBits;
};

// Kinds of device objects, as they report themselves to the root's registry.
enum LostableKind : int32_t {
  LOSTABLE_RENDERER = 0,
  LOSTABLE_EFFECT = 1,
  LOSTABLE_TEXTURE = 2,
  LOSTABLE_BACK_BUFFER = 3,
};

// Second base of every module object that owns device resources: the root calls OnLostDevice
// on every registered object before a device reset and OnResetDevice after it.
class ILostable {
public:
  virtual void OnLostDevice() = 0;
  virtual bool OnResetDevice() = 0;
  virtual LostableKind GetKind() = 0;

protected:
  ~ILostable() = default;
};

// A single-level texture of a power-of-two size, or a render target (opaque: its alpha reads
// as 255). Ordinary textures are A8R8G8B8, or A4R4G4B4 when made with use16bit; render
// targets X8R8G8B8, or R5G6B5 with use16bit. A new texture is transparent black.
class ID3DTexture : public IQorInterface {
public:
  // The size asked for in Create.
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // (Re)creates the texture. False without a device, for a zero size or a size above the
  // device's maximum once rounded up to powers of two.
  virtual bool Create(uint32_t width, uint32_t height, bool use16bit, bool renderTarget) = 0;
  virtual void Destroy() = 0;
  // Gives the pixels of the whole allocated texture; a render target's current picture is read
  // back (on the thread that draws, or while no thread draws). False when already locked or not
  // created. keepStaging keeps the read-back copy of a render target for the next Lock.
  virtual bool Lock(LockedRect* out, bool keepStaging) = 0;
  virtual void Unlock() = 0;
  // The allocated power-of-two size.
  virtual uint32_t GetTextureWidth() = 0;
  virtual uint32_t GetTextureHeight() = 0;
  // (Re)creates the texture as a render target without a depth buffer, which saves its memory:
  // every draw into it passes the depth test, so it suits a target drawn one quad at a time over
  // a clear (a copy of a picture). Otherwise as Create with renderTarget.
  virtual bool CreateTargetWithoutDepth(uint32_t width, uint32_t height, bool use16bit) = 0;

protected:
  ~ID3DTexture() = default;
};

// Draws batches of textured quads with one texture and one blend mode in a single draw call.
class ID3DRender : public IQorInterface {
public:
  virtual ID3DTexture* GetTexture() = 0;  // no reference added
  virtual bool SetTexture(ID3DTexture* texture) = 0;
  virtual uint32_t GetCapacity() = 0;     // quads
  virtual bool Create(uint32_t maxQuads) = 0;
  // Copies the current mode to each pointer that is not null.
  virtual void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) = 0;
  // colorOp a ColorOp, blendType a BlendType; a negative value leaves that device state as it
  // is; colorOp 3 or more or blendType 8 or more changes nothing. Takes effect at Flush.
  virtual void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) = 0;
  // Queues a quad, turned by the three angles (degrees) about its centre with a simple
  // perspective; depth is added to every corner's z, scaled by the perspective.
  virtual void AddSprite(const SpriteQuad* quad, float angleX, float angleY, float angleZ, uint32_t depth) = 0;
  virtual void RemoveLast() = 0;
  virtual void Reset() = 0;
  virtual void Flush() = 0;
  // With the back buffer as the target: shows what Clear(clearArgb), Flush and Present would,
  // drawing the batch straight into the window when the back buffer's contents are not needed
  // for it (the back buffer gets them when it is next read or drawn into). False only when the
  // device is lost, as Present.
  virtual bool FlushToWindow(uint32_t clearArgb) = 0;

protected:
  ~ID3DRender() = default;
};

// Draws a polyline as a ribbon of constant width, one colour along each side, optionally
// textured (the texture's first texel).
class ID3DLineRender : public IQorInterface {
public:
  virtual ID3DTexture* GetTexture() = 0;  // no reference added
  virtual bool SetTexture(ID3DTexture* texture) = 0;
  virtual uint32_t GetCapacity() = 0;     // points
  virtual bool Create(uint32_t maxPoints) = 0;
  virtual void GetBlendMode(int32_t* colorOp, bool* alphaBlend, int32_t* blendType) = 0;
  virtual void SetBlendMode(int32_t colorOp, bool alphaBlend, int32_t blendType) = 0;
  virtual void Draw() = 0;
  virtual void PushFront(const LinePoint* point) = 0;
  virtual void PushBack(const LinePoint* point) = 0;
  virtual void Insert(uint32_t index, const LinePoint* point) = 0;
  virtual void PopFront() = 0;
  virtual void PopBack() = 0;
  virtual void RemoveAt(uint32_t index) = 0;
  // The point at index (the first point when out of range); null when there is none.
  virtual const LinePoint* GetPoint(uint32_t index) = 0;
  virtual uint32_t GetCount() = 0;
  virtual void Reserved3(int32_t a, int32_t b, int32_t c) = 0;  // does nothing
  virtual void Clear() = 0;
  virtual void SetWidth(float width) = 0;
  virtual float GetWidth() = 0;

protected:
  // Unlike the other interfaces, this one has its destructor's slot before its last operation,
  // where the module's callers expect the five-argument operation to follow it.
  virtual ~ID3DLineRender() = default;

public:
  virtual void Reserved5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) = 0;  // does nothing
};

// Reads and writes the back buffer's pixels: width x height ARGB values, row 0 first, packed.
class ID3DBackBuffer : public IQorInterface {
public:
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  virtual bool Create() = 0;
  virtual void Destroy() = 0;
  virtual bool Read(uint32_t* argb) = 0;
  virtual void Write(const uint32_t* argb) = 0;

protected:
  ~ID3DBackBuffer() = default;
};

// Handle of a technique or a parameter of an effect; null when not found.
using EffectHandle = const void*;

// A compiled effect: techniques of one pass each, with float parameters. Between BeginPass and
// EndPass the sprite renderers draw through the current technique. Owned by its ID3DEffect.
class IEffect {
public:
  virtual EffectHandle GetTechniqueByName(const char* name) = 0;
  // parent: null for a top-level parameter.
  virtual EffectHandle GetParameterByName(EffectHandle parent, const char* name) = 0;
  virtual bool SetTechnique(EffectHandle technique) = 0;
  virtual EffectHandle GetCurrentTechnique() = 0;
  virtual bool SetFloat(EffectHandle parameter, float value) = 0;
  virtual bool GetFloat(EffectHandle parameter, float* value) = 0;
  // passes (may be null) receives the technique's pass count; flags are ignored.
  virtual bool Begin(uint32_t* passes, uint32_t flags) = 0;
  virtual bool BeginPass(uint32_t pass) = 0;
  virtual bool EndPass() = 0;
  virtual bool End() = 0;

protected:
  ~IEffect() = default;
};

class ID3DEffect : public IQorInterface {
public:
  // Null when the effect source could not be used.
  virtual IEffect* GetEffect() = 0;

protected:
  ~ID3DEffect() = default;
};

// Plays a video from a data stream into a texture.
class ID3DVideoTexture : public IQorInterface {
public:
  // The frame texture while open (null before the first frame format is known); no reference added.
  virtual ID3DTexture* GetTexture() = 0;
  // type: "avi", "mpg", "mpeg" or "mov" (any letter case). filter null: the module's own
  // filter. The stream and the filter are referenced until Close.
  virtual bool Open(IDataStream* data, const char* type, bool loop, uint32_t loopStartMs, bool use16bit,
                    IFilterPlugin* filter) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
  virtual uint32_t GetDuration() = 0;  // ms
  virtual uint32_t GetPosition() = 0;  // ms
  virtual void SetPosition(uint32_t ms) = 0;
  virtual int32_t GetVolume() = 0;     // 0..100
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetBalance() = 0;    // -100..100
  virtual void SetBalance(int32_t balance) = 0;
  virtual int32_t GetRate() = 0;       // percent
  virtual void SetRate(int32_t percent) = 0;
  virtual bool GetLoop() = 0;
  virtual uint32_t GetLoopStart() = 0;  // ms
  virtual VideoState GetState() = 0;
  virtual int32_t GetFrameRate() = 0;  // frames a second

protected:
  ~ID3DVideoTexture() = default;
};

// The module's root object.
class IQorD3D : public IQorInterface {
public:
  // A new object (count one) for IID_ID3DRender, IID_ID3DLineRender, IID_ID3DTexture,
  // IID_ID3DVideoTexture, IID_ID3DBackBuffer and IID_ID3DFaultHook (cast the result to that
  // interface); null for any other identifier (there are no Direct3D objects to hand out for
  // IID_Direct3D9 and IID_Direct3DDevice9).
  virtual IQorInterface* CreateInstance(const QorGUID* id) = 0;
  virtual bool GetAdapterInfo(AdapterInfo* out, uint32_t width, uint32_t height, bool use16bit) = 0;
  // Bytes of the video-memory budget not taken by live textures.
  virtual uint32_t GetFreeVideoMemory() = 0;
  // window: the program's SDL_Window, made with SDL_WINDOW_OPENGL. mode: a VertexProcessing.
  virtual bool CreateDevice(void* window, int32_t mode, uint32_t width, uint32_t height, bool fullscreen,
                            bool use16bit) = 0;
  virtual bool ReleaseDevice() = 0;
  // Resets the device with a new back-buffer size and mode (also the way back from a lost device).
  virtual bool ChangeMode(uint32_t width, uint32_t height, bool fullscreen, bool use16bit) = 0;
  // The render-target texture in use, null for the back buffer; no reference added.
  virtual ID3DTexture* GetRenderTarget() = 0;
  // A render-target texture, or null for the back buffer. False for any other texture.
  virtual bool SetRenderTarget(ID3DTexture* texture) = 0;
  // Clears the whole current target to the colour and its depth buffer to the farthest depth.
  virtual void Clear(uint32_t argb) = 0;
  virtual bool BeginScene() = 0;
  virtual void EndScene() = 0;
  // Shows the back buffer in the window. False only when the device is lost.
  virtual bool Present() = 0;
  // D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, or D3DERR_INVALIDCALL without a device.
  virtual int32_t TestCooperativeLevel() = 0;
  // source: the game's effect file text. Never null; GetEffect of the result is null when the
  // source cannot be used.
  virtual ID3DEffect* CreateEffect(const char* source) = 0;

protected:
  ~IQorD3D() = default;
};

// Tests only (IID_ID3DFaultHook): faults and figures that a real device never produces on
// this platform.
class ID3DFaultHook : public IQorInterface {
public:
  // Marks the device lost: Present returns false and TestCooperativeLevel reports
  // D3DERR_DEVICELOST, or D3DERR_DEVICENOTRESET when canReset. A successful ChangeMode ends it.
  virtual void LoseDevice(bool canReset) = 0;
  // The next count device resets fail (ChangeMode tries ten times, 100 ms apart).
  virtual void FailResets(uint32_t count) = 0;
  // The video memory the module reports as its total (GetFreeVideoMemory subtracts the bytes of
  // the live textures).
  virtual void SetVideoMemoryBudget(uint32_t bytes) = 0;
  virtual uint32_t GetUsedVideoMemory() = 0;
  // Draw calls issued since the device was created.
  virtual uint32_t GetDrawCallCount() = 0;
  // Texture contents sent to the device (CPU copies uploaded) since the device was created.
  virtual uint32_t GetUploadCount() = 0;

protected:
  ~ID3DFaultHook() = default;
};

}  // namespace Qor
