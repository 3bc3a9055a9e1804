// The graphics loader: opens an image stream with a decoder (a plug-in's, or the built-in BMP
// decoder) and forwards size queries and decoding to it.
#pragma once

#include <cstdint>

#include "interfaces/IQorStd.h"
#include "interfaces/QorPtr.h"

namespace Qor {

class CStdGraphicsLoader : public CQorObject<IStdGraphicsLoader> {
public:
  CStdGraphicsLoader() = default;

  uint32_t GetWidth() override;
  int32_t GetHeight() override;
  uint32_t GetBitCount() override;
  bool Open(IDataStream* stream, IGraphicsPlugin* decoder) override;
  void Decode(void* destination, int32_t pitch, int32_t format) override;
  void Close() override;

  ~CStdGraphicsLoader() override;

private:
  bool m_open = false;
  QorPtr<IDataStream> m_stream;
  QorPtr<IGraphicsPlugin> m_decoder;
};

}  // namespace Qor
