// Stand-in plug-ins for the registry tests. FAKE_EXTENSION names the file type the plug-in
// registers (no GetPluginInfo export with FAKE_NO_INFO). Graphics plug-ins read "FIMG", a
// 32-bit width and height, and paint every pixel FAKE_COLOR; video plug-ins make a frame filter
// whose width tells FAKE_COLOR.
#include <algorithm>
#include <cstring>
#include <new>

#include "interfaces/IFilterPlugin.h"
#include "interfaces/IGraphicsPlugin.h"
#include "interfaces/IPlugin.h"
#include "interfaces/QorPtr.h"

namespace {

class FakeImage : public Qor::CQorObject<Qor::IGraphicsPlugin> {
public:
  uint32_t GetWidth() override { return m_width; }
  int32_t GetHeight() override { return static_cast<int32_t>(m_height); }
  uint32_t GetBitCount() override { return 32; }
  // Open accepts the stream only if it reads exactly 4 bytes equal to "FIMG" and then two 4-byte
  // values, each from 1 to 256. For example, a header of "FIMG", 3, 2 gives a 3×2 image. The size
  // and stream are stored only after every check passes, so a failed Open leaves the earlier size
  // in place.
  bool Open(Qor::IDataStream* stream) override {
    if (stream == nullptr) return false;
    char magic[4];
    uint32_t size[2];
    if (stream->Read(magic, 1, 4) != 4 || std::memcmp(magic, "FIMG", 4) != 0) return false;
    if (stream->Read(size, 4, 2) != 2 || size[0] == 0 || size[1] == 0 || size[0] > 256 || size[1] > 256) return false;
    m_width = size[0];
    m_height = size[1];
    m_stream = stream;
    return true;
  }
  // Each row starts at destination + y * pitch, so pitch is a byte count and may be larger than
  // the row's pixels. For example, with width 3 and pitch 12 in 32-bit format, row 1 covers bytes
  // 12, 16 and 20. A4R4G4B4 writes 2 bytes of 0xFFFF per pixel; every other format writes 4 bytes
  // of FAKE_COLOR. Nothing is read from the stream, so the caller's buffer must hold height *
  // pitch bytes.
  void Decode(void* destination, int32_t pitch, int32_t format) override {
    for (uint32_t y = 0; y < m_height; ++y) {
      auto* row = static_cast<uint8_t*>(destination) + static_cast<size_t>(y) * pitch;
      for (uint32_t x = 0; x < m_width; ++x) {
        if (format == Qor::IMAGE_FORMAT_A4R4G4B4) {
          uint16_t p = 0xFFFF;
          std::memcpy(row + x * 2, &p, 2);
        } else {
          uint32_t p = FAKE_COLOR;
          std::memcpy(row + x * 4, &p, 4);
        }
      }
    }
  }
  // Only the stream reference is dropped; GetWidth and GetHeight still report the last opened
  // size.
  void Close() override { m_stream = nullptr; }
  ~FakeImage() override = default;

private:
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  Qor::QorPtr<Qor::IDataStream> m_stream;
};

// The loader tests tell which build made a filter by its width, which is FAKE_COLOR. Initialize
// accepts any arguments and Convert leaves the destination untouched.
class FakeFilter : public Qor::CQorObject<Qor::IFilterPlugin> {
public:
  uint32_t GetWidth() override { return FAKE_COLOR; }
  uint32_t GetHeight() override { return 0; }
  bool Initialize(uint32_t, uint32_t, Qor::FilterSourceType, Qor::ImageFormat) override { return true; }
  void Convert(void*, int32_t, uint32_t, const void*, uint32_t, const uint8_t*) override {}
  ~FakeFilter() override = default;
};

}  // namespace

// The class is chosen at compile time by FAKE_VIDEO. With nothrow new, a failed allocation returns
// null, and that null is also stored through out when out is given.
extern "C" QOR_EXPORT Qor::IQorInterface* CreatePluginInstance(Qor::IQorInterface** out) {
#ifdef FAKE_VIDEO
  Qor::IQorInterface* instance = new (std::nothrow) FakeFilter();
#else
  Qor::IQorInterface* instance = new (std::nothrow) FakeImage();
#endif
  if (out != nullptr) *out = instance;
  return instance;
}

#ifndef FAKE_NO_INFO
// After the memset, an extension shorter than the field keeps a terminating zero. One as long as
// the field or longer is cut to the field size and has no terminator.
extern "C" QOR_EXPORT void GetPluginInfo(Qor::PluginInfo* out) {
  std::memset(out, 0, sizeof *out);
  const char* extension = FAKE_EXTENSION;
  std::memcpy(out->extension, extension, std::min(std::strlen(extension), sizeof out->extension));
  std::strcpy(out->description, "Fake plug-in");
}
#endif
