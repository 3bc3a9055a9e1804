/*
 * Decodes one video stream with FFmpeg into bottom-up BGR pictures. Open rejects an empty
 * container, then Start wraps the caller's read function, opens MediaInput, picks the video stream
 * and decoder, checks the picture size and records duration, frame rate and time base. NextFrame
 * then loops between taking decoded frames and feeding packets, converting each frame with Convert
 * and timing it with FramePtsMs. Seek moves the demuxer and flushes the decoder. A heap flag
 * shared by the read wrapper and the decoder carries read failures into NextFrame.
 */
#include "platform/media/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>

namespace Qor::Platform {
namespace {

// Upper bound on either picture side, checked in Start.
constexpr int kMaxPictureSide = 8192;

class FfmpegVideoDecoder final : public VideoDecoder {
public:
  // Each FFmpeg free call here accepts null, so this also undoes a Start that failed partway.
  // m_input, which owns the format context, is destroyed after this body, once the codec is gone.
  ~FfmpegVideoDecoder() override {
    sws_freeContext(m_scaler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
  }

  bool Start(MediaByteSource source, const std::string& container, std::string* error) {
    auto fail = [error](const char* why) {
      if (error != nullptr) *error = why;
      return false;
    };
    // A failed read is never taken for the end of the data: the decoder reports it.
    auto failed = m_readFailed;
    // The wrapper holds m_readFailed by shared pointer, so the flag it sets stays visible here
    // whatever holds the source. A missing read function counts as a failure and returns -1.
    auto read = std::move(source.read);
    source.read = [read, failed](uint8_t* buffer, int size) {
      const int got = read ? read(buffer, size) : -1;
      if (got < 0) *failed = true;
      return got;
    };
    m_input = MediaInput::Open(std::move(source), container, error);
    if (!m_input) return false;
    // Borrowed from m_input, which keeps ownership.
    m_format = m_input->Context();

    const AVCodec* decoder = nullptr;
    // Picks the best video stream and fills in its decoder; a negative index or no decoder ends
    // Start.
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || decoder == nullptr) return fail("no video stream with a decoder");
    // Only recorded for HasAudio; audio packets are never decoded here.
    m_hasAudio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, m_stream, nullptr, 0) >= 0;
    // Other streams are marked discarded so the demuxer drops their packets; NextFrame still skips
    // any packet of another stream.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
      if (static_cast<int>(i) != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream* stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(decoder);
    if (m_codec == nullptr || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) return fail("decoder set-up");
    // With one thread, decoding stays on the calling thread.
    m_codec->thread_count = 1;
    // Nor may a picture grow past the bound later in the stream.
    m_codec->max_pixels = kMaxPicturePixels;
    if (avcodec_open2(m_codec, decoder, nullptr) < 0) return fail("the decoder refuses the stream");
    // A few bytes can declare a huge picture: the bound is on its area as well as its sides.
    if (m_codec->width <= 0 || m_codec->height <= 0 || m_codec->width > kMaxPictureSide ||
        m_codec->height > kMaxPictureSide ||
        static_cast<int64_t>(m_codec->width) * m_codec->height > kMaxPicturePixels) {
      return fail("picture size out of range");
    }
    m_width = static_cast<uint32_t>(m_codec->width);
    m_height = static_cast<uint32_t>(m_codec->height);

    m_timeBase = stream->time_base;
    // Subtracted from every time stamp so that times count from the video's start.
    m_startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The longer of the stream's and the container's own figure (an MPEG stream's may cover
    // only its first packets).
    int64_t duration = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      // Converted to ms: a duration of 90,000 in a 1/90,000 time base gives 1000.
      duration = av_rescale_q(stream->duration, m_timeBase, AVRational {1, 1000});
    }
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
      // The container's figure is in AV_TIME_BASE units: 2,500,000 gives 2500 ms.
      duration = std::max(duration, av_rescale(m_format->duration, 1000, AV_TIME_BASE));
    }
    m_durationMs = static_cast<uint32_t>(std::clamp<int64_t>(duration, 0, UINT32_MAX));
    // The average rate comes first, and the base rate when the average is unknown; the result is 0
    // when neither is a positive fraction.
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    m_frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;

    // Allocated last; when an earlier step fails they stay null, which the destructor accepts.
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_packet == nullptr || m_frame == nullptr) return fail("out of memory");
    return true;
  }

  uint32_t GetWidth() const override { return m_width; }
  uint32_t GetHeight() const override { return m_height; }
  uint32_t GetDurationMs() const override { return m_durationMs; }
  double GetFrameRate() const override { return m_frameRate; }
  bool HasAudio() const override { return m_hasAudio; }

  // Each turn first tries to take a decoded frame; EAGAIN means the decoder needs input, so one
  // packet is read and sent. At the demuxer's end a null packet starts draining. The remaining
  // frames then come out, and AVERROR_EOF, or EAGAIN while draining, ends the stream.
  Result NextFrame(std::vector<uint8_t>& pixels, int64_t& ptsMs) override {
    while (true) {
      // Checked every turn, so a read that failed yields Error even where the demuxer has treated
      // it as the end of the data.
      if (*m_readFailed) return Result::Error;
      int got = avcodec_receive_frame(m_codec, m_frame);
      if (got == 0) {
        bool ok = Convert(pixels);
        // The time stamp is taken before the unref, while the frame is still filled; the unref
        // leaves m_frame empty for the next receive.
        ptsMs = FramePtsMs();
        av_frame_unref(m_frame);
        return ok ? Result::Frame : Result::Error;
      }
      if (got == AVERROR_EOF) return Result::End;
      if (got != AVERROR(EAGAIN)) return Result::Error;
      if (m_draining) return Result::End;
      int read = av_read_frame(m_format, m_packet);
      if (read == AVERROR_EOF) {
        m_draining = true;
        // Sending null puts the decoder into draining; the loop goes back to receive the frames it
        // still holds.
        avcodec_send_packet(m_codec, nullptr);
        continue;
      }
      if (read < 0) return Result::Error;
      if (m_packet->stream_index == m_stream) {
        // A packet the container found cut short (the last of a file that ends early) may be
        // refused by the decoder with any error.
        const bool cut = (m_packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        int sent = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        // A damaged packet is skipped; the decoder resynchronises on the next one.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA && !cut) return Result::Error;
      } else {
        // Packets of other streams are released unread.
        av_packet_unref(m_packet);
      }
    }
  }

  bool Seek(uint32_t ms) override {
    // Example: 2000 ms in a 1/90,000 time base is 180,000, added to the start time stamp.
    int64_t target = m_startPts + av_rescale_q(ms, AVRational {1, 1000}, m_timeBase);
    // Tries the key frame at or before the target first; failing that, any frame at or before it.
    if (av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
      return false;
    }
    // Frames decoded before the seek are dropped, draining ends, and the next frame without a time
    // stamp starts again from 0.
    avcodec_flush_buffers(m_codec);
    m_draining = false;
    m_lastPtsMs = -1;
    return true;
  }

private:
  // Returns milliseconds from the start, never below 0, and stores them in m_lastPtsMs for the
  // next frame without a stamp.
  int64_t FramePtsMs() {
    int64_t pts = m_frame->best_effort_timestamp;
    int64_t ms;
    if (pts == AV_NOPTS_VALUE) {
      // No time stamp: one frame after the last one.
      double step = m_frameRate > 0 ? 1000.0 / m_frameRate : 33.0;
      // Example: at 25 frames a second the step is 40, so 120 follows 80; with no rate the step is
      // 33, and the very first frame is 0.
      ms = m_lastPtsMs < 0 ? 0 : m_lastPtsMs + static_cast<int64_t>(step);
    } else {
      ms = av_rescale_q(pts - m_startPts, m_timeBase, AVRational {1, 1000});
    }
    // Frames stamped before the start time come out as 0.
    m_lastPtsMs = std::max<int64_t>(ms, 0);
    return m_lastPtsMs;
  }

  // The frame as bottom-up RGB24: the scaler writes from the last row upwards.
  bool Convert(std::vector<uint8_t>& pixels) {
    // Compared with the size Start checked, so the buffer size stays within the bounds Start
    // enforced.
    if (m_frame->width != m_codec->width || m_frame->height != m_codec->height ||
        static_cast<uint32_t>(m_frame->width) != m_width || static_cast<uint32_t>(m_frame->height) != m_height) {
      return false;  // the picture size changed mid-stream
    }
    // Reused while the source format and size stay the same. The output has the same size, so only
    // the pixel format changes; BGR24 puts blue, green and red in that byte order.
    m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height,
                                    static_cast<AVPixelFormat>(m_frame->format), m_frame->width, m_frame->height,
                                    AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) return false;
    const uint32_t stride = Rgb24Stride(m_width);
    pixels.resize(static_cast<size_t>(stride) * m_height);
    // Example: width 5, height 2 gives stride 16, 32 bytes, and the last row at offset 16. The
    // negative stride makes the source's top row land there and each next row 16 bytes earlier.
    uint8_t* lastRow = pixels.data() + static_cast<size_t>(stride) * (m_height - 1);
    uint8_t* planes[4] = {lastRow, nullptr, nullptr, nullptr};
    int strides[4] = {-static_cast<int>(stride), 0, 0, 0};
    // True only when every row was written.
    return sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides) ==
           static_cast<int>(m_height);
  }

  // Kept on the heap so that the read wrapper built in Start shares it.
  std::shared_ptr<bool> m_readFailed = std::make_shared<bool>(false);
  std::unique_ptr<MediaInput> m_input;
  AVFormatContext* m_format = nullptr;  // the input's
  AVCodecContext* m_codec = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  SwsContext* m_scaler = nullptr;
  int m_stream = -1;
  bool m_hasAudio = false;
  // Set once a null packet has been sent; cleared by Seek.
  bool m_draining = false;
  AVRational m_timeBase {1, 1000};
  int64_t m_startPts = 0;
  // -1 until a frame has been timed.
  int64_t m_lastPtsMs = -1;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_durationMs = 0;
  double m_frameRate = 0.0;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(MediaByteSource source, const std::string& container,
                                                 std::string* error) {
  // An empty container is refused before any FFmpeg work.
  if (container.empty()) {
    if (error != nullptr) *error = "no container";
    return nullptr;
  }
  auto decoder = std::make_unique<FfmpegVideoDecoder>();
  // On failure the partly set up decoder is destroyed here, and its destructor frees what Start
  // allocated.
  if (!decoder->Start(std::move(source), container, error)) return nullptr;
  return decoder;
}

}  // namespace Qor::Platform
