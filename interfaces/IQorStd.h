// The standard module QorStd6: its root (memory routines, sine, cosine and arc-tangent in
// degrees from process-wide tables, a power function) and the objects the root creates: a file
// or memory stream, the frame pacer and the graphics loader.
#pragma once

#include <cstdint>

#include "interfaces/IDataStream.h"
#include "interfaces/IGraphicsPlugin.h"
#include "interfaces/QorModule.h"

namespace Qor {

// Identifiers given to IQorStd::CreateInstance.
inline constexpr QorGUID IID_IStdGraphicsLoader = QOR_IID(0x51A0F011);
inline constexpr QorGUID IID_IStdFPSWait = QOR_IID(0x51A0F012);
inline constexpr QorGUID IID_IStdFileStream = QOR_IID(0x51A0F013);

// A data stream over a file or over a caller's memory block.
class IStdFileStream : public IDataStream {
public:
  // Reads the caller's block in place (neither copied nor freed). False when already open, or
  // when data is null or size is 0.
  virtual bool OpenMemory(const void* data, uint32_t size) = 0;
  // Opens an existing regular file by its native path for reading. False when already open or
  // when the file cannot be opened.
  virtual bool OpenFile(const char* path) = 0;
  virtual void Close() = 0;

protected:
  ~IStdFileStream() = default;
};

// The frame pacer. It never sleeps: Wait tells the caller how many milliseconds remain until
// the current frame's slot, and IsSkip whether the frame is so late that drawing should be
// skipped.
class IStdFPSWait : public IQorInterface {
public:
  virtual bool IsSkip() = 0;
  // Starts pacing at fps frames a second (ignored while running or for 0).
  virtual void Start(uint32_t fps) = 0;
  virtual void Stop() = 0;
  // Milliseconds to wait for this frame's slot (0 when not running or late).
  virtual uint32_t Wait() = 0;

protected:
  ~IStdFPSWait() = default;
};

// Opens an image with a decoder (null: the built-in BMP decoder) and decodes it.
class IStdGraphicsLoader : public IQorInterface {
public:
  virtual uint32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual uint32_t GetBitCount() = 0;
  virtual bool Open(IDataStream* stream, IGraphicsPlugin* decoder) = 0;
  virtual void Decode(void* destination, int32_t pitch, int32_t format) = 0;
  virtual void Close() = 0;

protected:
  ~IStdGraphicsLoader() = default;
};

// The module's root object.
class IQorStd : public IQorInterface {
public:
  // A new object with a count of one for IID_IStdGraphicsLoader, IID_IStdFPSWait or
  // IID_IStdFileStream (cast the result to that interface); null for any other identifier.
  // The objects hold no reference on the root.
  virtual IQorInterface* CreateInstance(const QorGUID* id) = 0;

  virtual void Swap32(int32_t* a, int32_t* b) = 0;
  // Copies n bytes forwards (nothing when a pointer is null; blocks must not overlap).
  virtual void MemCopy(void* dst, const void* src, uint32_t n) = 0;
  // Exchanges two n-byte blocks (nothing when a pointer or n is 0).
  virtual void MemSwap(void* a, void* b, uint32_t n) = 0;
  // Copies the n-byte block count times, one after another, from dst on.
  virtual void MemRepeat(void* dst, const void* src, uint32_t n, uint32_t count) = 0;
  // Writes the low 16 bits of value count times (nothing when p is null or count is 0).
  virtual void Fill16(void* p, uint32_t value, uint32_t count) = 0;
  // Writes value count times (nothing when p is null).
  virtual void Fill32(int32_t* p, int32_t value, uint32_t count) = 0;

  // Sine and cosine of an angle in degrees, interpolated from a 65536-entry table.
  virtual float Sin(float degrees) = 0;
  virtual float Cos(float degrees) = 0;
  // The angle of the vector (x, y) in degrees, -180 to 180 (0 for (0, 0)).
  virtual float Atan2(int32_t y, int32_t x) = 0;
  // x raised to an integer power by repeated single-precision multiplication (1 for n = 0).
  virtual float Pow(float x, int32_t n) = 0;

protected:
  ~IQorStd() = default;
};

}  // namespace Qor
