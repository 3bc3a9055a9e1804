/*
 * Decodes the best audio stream of a MediaInput and converts it to 44.1 kHz interleaved stereo s16
 * for Read. Read drains m_pending, a buffer of converted samples with a read cursor m_pendingAt.
 * When the buffer is empty, Read calls DecodeMore, which takes frames from the decoder, gives it
 * packets of its own stream when it asks for them, and passes each frame through Convert into
 * m_pending. At the end the decoder is drained, and then the resampler is flushed once. SeekMs
 * moves the demuxer, resets the decoder and resampler, and sets m_skipUntilFrame so that Convert
 * drops output before the target.
 */
#include "platform/media/MediaAudioSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace Qor::Platform {
namespace {

// The output rate, and also the unit that m_skipUntilFrame is counted in.
constexpr int kOutRate = 44100;

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

std::unique_ptr<MediaAudioSource> MediaAudioSource::Open(MediaIo io, const std::string& formatName, std::string* error) {
  std::unique_ptr<MediaInput> input = MediaInput::Open(std::move(io), formatName, error);
  if (!input) return nullptr;
  return Open(std::move(input), error);
}

std::unique_ptr<MediaAudioSource> MediaAudioSource::Open(std::unique_ptr<MediaInput> input, std::string* error) {
  if (!input) return nullptr;
  // From here the source owns the input. On any failure below, returning null destroys the source,
  // and its destructor frees whatever was allocated so far.
  std::unique_ptr<MediaAudioSource> source(new MediaAudioSource());
  AVFormatContext* context = input->Context();
  source->m_input = std::move(input);
  const AVCodec* decoder = nullptr;
  source->m_stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (source->m_stream < 0 || decoder == nullptr) {
    SetError(error, "no audio stream with a decoder");
    return nullptr;
  }
  AVStream* stream = context->streams[source->m_stream];
  source->m_codec = avcodec_alloc_context3(decoder);
  if (source->m_codec == nullptr || avcodec_parameters_to_context(source->m_codec, stream->codecpar) < 0) {
    SetError(error, "cannot set up the audio decoder");
    return nullptr;
  }
  // Packet timestamps are in the stream's time base; Convert rescales frame timestamps from that
  // same base.
  source->m_codec->pkt_timebase = stream->time_base;
  const int opened = avcodec_open2(source->m_codec, decoder, nullptr);
  if (opened < 0) {
    SetError(error, "cannot open the audio decoder: " + MediaErrorText(opened));
    return nullptr;
  }
  source->m_frame = av_frame_alloc();
  source->m_packet = av_packet_alloc();
  if (source->m_frame == nullptr || source->m_packet == nullptr || !source->ResetResampler()) {
    SetError(error, "cannot set up the resampler");
    return nullptr;
  }
  // The container's duration comes first, then the stream's own. For example, 441000 ticks in base
  // 1/44100 gives 10000 ms; the result is clamped to 32 bits.
  uint32_t length = source->m_input->DurationMs();
  if (length == 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    const int64_t ms = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    length = static_cast<uint32_t>(std::min<int64_t>(ms, 0xFFFFFFFFll));
  }
  source->m_lengthMs = length;
  return source;
}

MediaAudioSource::~MediaAudioSource() {
  swr_free(&m_swr);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_codec);
}

// The resampler is rebuilt at open and after each seek, so no samples buffered before a seek come
// out after it. An unspecified or empty input layout becomes the default layout for its channel
// count (at least one). An unknown input rate is taken as 44100.
bool MediaAudioSource::ResetResampler() {
  swr_free(&m_swr);
  AVChannelLayout in{};
  if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&in, std::max(1, m_codec->ch_layout.nb_channels));
  } else if (av_channel_layout_copy(&in, &m_codec->ch_layout) < 0) {
    return false;
  }
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  const int made = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, kOutRate, &in, m_codec->sample_fmt,
                                       m_codec->sample_rate > 0 ? m_codec->sample_rate : kOutRate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (made < 0 || m_swr == nullptr) return false;
  if (swr_init(m_swr) < 0) {
    swr_free(&m_swr);
    return false;
  }
  // A fresh resampler holds nothing, so its end-of-stream flush is due again.
  m_flushedResampler = false;
  return true;
}

bool MediaAudioSource::Convert(const AVFrame* frame) {
  // The result is an upper bound on output frames for this input plus what the resampler holds; a
  // null frame asks for room to flush. m_pending grows by two samples per frame and is cut back to
  // what swr_convert wrote. For example, a 1152-sample frame at 48 kHz yields about 1058 frames.
  const int room = swr_get_out_samples(m_swr, frame != nullptr ? frame->nb_samples : 0);
  if (room <= 0) return true;
  const size_t before = m_pending.size();
  m_pending.resize(before + static_cast<size_t>(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(m_pending.data() + before);
  const int got = swr_convert(m_swr, &out, room, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              frame != nullptr ? frame->nb_samples : 0);
  if (got < 0) {
    m_pending.resize(before);
    return false;
  }
  m_pending.resize(before + static_cast<size_t>(got) * 2);
  // After a seek, the decoded frames before the target time are dropped.
  if (m_skipUntilFrame >= 0 && frame != nullptr) {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
      m_skipUntilFrame = -1;
    } else {
      const AVRational base = m_input->Context()->streams[m_stream]->time_base;
      const int64_t start = av_rescale_q(pts, base, AVRational{1, kOutRate});
      const int64_t drop = std::clamp<int64_t>(m_skipUntilFrame - start, 0, got);
      m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(before),
                      m_pending.begin() + static_cast<std::ptrdiff_t>(before + drop * 2));
      if (start + got >= m_skipUntilFrame) m_skipUntilFrame = -1;
    }
  }
  return true;
}

bool MediaAudioSource::DecodeMore() {
  AVFormatContext* context = m_input->Context();
  for (;;) {
    const int received = avcodec_receive_frame(m_codec, m_frame);
    if (received == 0) {
      const bool converted = Convert(m_frame);
      av_frame_unref(m_frame);
      if (!converted) {
        m_error = true;
        return false;
      }
      // DecodeMore returns as soon as unread output exists; frames that convert to nothing, such
      // as fully skipped ones, keep the loop decoding.
      if (m_pending.size() > m_pendingAt * 2) return true;
      continue;
    }
    // The decoder needs a packet here. Packets of other streams are discarded until one of its own
    // is sent. At the demuxer's end, a null packet starts draining, which later yields
    // AVERROR_EOF.
    if (received == AVERROR(EAGAIN)) {
      if (m_demuxEnded) return false;  // the decoder wants input that will not come
      for (;;) {
        const int read = av_read_frame(context, m_packet);
        if (read < 0) {
          m_demuxEnded = true;
          avcodec_send_packet(m_codec, nullptr);
          break;
        }
        const bool ours = m_packet->stream_index == m_stream;
        if (ours) avcodec_send_packet(m_codec, m_packet);  // a damaged packet is skipped
        av_packet_unref(m_packet);
        if (ours) break;
      }
      continue;
    }
    if (received == AVERROR_EOF) {
      m_decoderDrained = true;
      // Once the decoder is drained, the resampler's buffered tail is flushed exactly once; the
      // flag stops this from repeating on later calls.
      if (!m_flushedResampler) {
        m_flushedResampler = true;
        if (!Convert(nullptr)) return false;
        if (m_pending.size() > m_pendingAt * 2) return true;
      }
      return false;
    }
    // Any other decoder error marks the source as failed, and Read stops until a successful seek.
    m_error = true;
    return false;
  }
}

// Frames are two samples (4 bytes). m_pending is cleared only once fully read, so it never grows
// across calls. For example, with 1500 frames pending and 1024 asked for, 1024 are copied; the
// next call copies 476 and then decodes more. Fewer frames than asked are returned only at the end
// or after an error.
size_t MediaAudioSource::Read(int16_t* interleaved, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    const size_t available = m_pending.size() / 2 - m_pendingAt;
    if (available > 0) {
      const size_t n = std::min(available, frames - done);
      std::memcpy(interleaved + 2 * done, m_pending.data() + 2 * m_pendingAt, n * 4);
      m_pendingAt += n;
      done += n;
      continue;
    }
    m_pending.clear();
    m_pendingAt = 0;
    if (m_error || !DecodeMore()) break;
  }
  return done;
}

bool MediaAudioSource::SeekMs(uint32_t ms) {
  AVFormatContext* context = m_input->Context();
  AVStream* stream = context->streams[m_stream];
  // For example, 1500 ms in base 1/90000 is 135000. The stream's start time is added, then a
  // keyframe at or before the target is tried first, and any frame after that.
  const int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  if (av_seek_frame(context, m_stream, start + ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(context, m_stream, start + ts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  // Besides flushing, the end and error flags are cleared, so a source that ended or failed
  // decodes again after a successful seek.
  avcodec_flush_buffers(m_codec);
  if (!ResetResampler()) {
    m_error = true;
    return false;
  }
  m_pending.clear();
  m_pendingAt = 0;
  m_demuxEnded = false;
  m_decoderDrained = false;
  m_error = false;
  // The target is in 44.1 kHz output frames on the same scale as Convert's frame start, which
  // includes the stream start time, hence both terms. For example, 1000 ms with a start of 0 gives
  // 44100.
  m_skipUntilFrame = av_rescale(ms, kOutRate, 1000) + av_rescale_q(start, stream->time_base, AVRational{1, kOutRate});
  return true;
}

}  // namespace Qor::Platform
