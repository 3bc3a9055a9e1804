// The audio of a MediaInput decoded to the mixer's layout (44,100 Hz, signed 16-bit,
// interleaved stereo) with libavcodec and libswresample: the MP3 music engine pulls from it
// (as an IPcmSource) on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/PcmSource.h"
#include "platform/media/MediaInput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace Qor::Platform {

class MediaAudioSource final : public IPcmSource {
public:
  // The best audio stream of input, decoded; null (reason in *error) when there is none or its
  // decoder cannot be opened. The source owns the input.
  static std::unique_ptr<MediaAudioSource> Open(std::unique_ptr<MediaInput> input, std::string* error = nullptr);
  // Opens the container `formatName` over io and then its audio (MediaInput::Open, then Open).
  static std::unique_ptr<MediaAudioSource> Open(MediaIo io, const std::string& formatName,
                                                std::string* error = nullptr);
  ~MediaAudioSource() override;

  size_t Read(int16_t* interleaved, size_t frames) override;
  // Seeks the demuxer to the nearest earlier point and drops decoded frames up to ms.
  bool SeekMs(uint32_t ms) override;
  uint32_t GetLengthMs() const override { return m_lengthMs; }

  // True after a decoding error (the source then reads as ended).
  bool HadError() const { return m_error; }

private:
  MediaAudioSource() = default;
  bool ResetResampler();
  // Decodes until pending output exists; false at the end.
  bool DecodeMore();
  bool Convert(const AVFrame* frame);

  std::unique_ptr<MediaInput> m_input;
  int m_stream = -1;
  AVCodecContext* m_codec = nullptr;
  SwrContext* m_swr = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  std::vector<int16_t> m_pending;  // converted frames not yet read
  size_t m_pendingAt = 0;          // frames of m_pending already read
  uint32_t m_lengthMs = 0;
  int64_t m_skipUntilFrame = -1;   // after a seek: output frames (44.1 kHz) before this are dropped
  bool m_demuxEnded = false;
  bool m_decoderDrained = false;
  bool m_flushedResampler = false;
  bool m_error = false;
};

}  // namespace Qor::Platform
