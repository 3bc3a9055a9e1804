/*
 * Encodes a generated clip into a byte vector with FFmpeg. EncodeVideoClip checks the sizes and
 * runs a ClipWriter. Its Write sets up an output context writing through WriteSink and SeekSink
 * into the caller's vector, opens the video encoder and, when asked, an audio one, and writes the
 * header. It then alternates painted video frames and sine-tone audio frames in time order, each
 * through Send to the muxer, flushes both encoders and writes the trailer. Any failure leaves out
 * empty.
 */
#include "platform/media/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace Qor::Platform {
namespace {

// The growing output buffer with a write position (the muxers go back to fill in headers).
struct MemorySink {
  // The caller's vector, written in place.
  std::vector<uint8_t>* bytes;
  // May lie past the end after a seek; the next write grows the vector to reach it.
  size_t position = 0;
};

// Example: 10 bytes at position 100 of a 50-byte vector resize it to 110 with the gap zero-filled,
// then the bytes land at 100 to 109.
int WriteSink(void* opaque, uint8_t* data, int size) {
  auto* sink = static_cast<MemorySink*>(opaque);
  if (size < 0) return AVERROR(EINVAL);
  if (sink->position + static_cast<size_t>(size) > sink->bytes->size()) sink->bytes->resize(sink->position + size);
  std::memcpy(sink->bytes->data() + sink->position, data, static_cast<size_t>(size));
  sink->position += static_cast<size_t>(size);
  return size;
}

int64_t SeekSink(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<MemorySink*>(opaque);
  // The position math is the same with or without AVSEEK_FORCE.
  whence &= ~AVSEEK_FORCE;
  // A size query reports the vector's length and moves nothing.
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(sink->bytes->size());
  // Any whence other than SEEK_SET and SEEK_CUR counts from the end.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(sink->position)
                                         : static_cast<int64_t>(sink->bytes->size());
  int64_t target = base + offset;
  // A negative target is refused and the position kept.
  if (target < 0) return -1;
  sink->position = static_cast<size_t>(target);
  return target;
}

// Owns the codec context; the stream belongs to the format context and is freed with it.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

class ClipWriter {
public:
  ClipWriter(const VideoClipParams& params, std::vector<uint8_t>& out) : m_params(params), m_sink {&out, 0} {}

  ~ClipWriter() {
    sws_freeContext(m_scaler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    if (m_format != nullptr) {
      if (m_format->pb != nullptr) {
        // The I/O buffer is freed through pb, since the context may have swapped it for another,
        // and only then the context itself.
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
      }
      // Frees the streams too; the two Encoder members free their codec contexts after this body.
      avformat_free_context(m_format);
    }
  }

  bool Write(std::string& error) {
    // Starts from empty, so only what the muxer writes remains.
    m_sink.bytes->clear();
    if (avformat_alloc_output_context2(&m_format, nullptr, m_params.container.c_str(), nullptr) < 0) {
      error = "unknown container";
      return false;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(64 * 1024));
    // Opened for writing with no read callback; the sink is a member, so its address stays valid
    // for the writer's life.
    m_format->pb = avio_alloc_context(buffer, 64 * 1024, 1, &m_sink, nullptr, WriteSink, SeekSink);
    // Video is opened first, so it is stream 0 and audio, when present, stream 1.
    if (!OpenVideo(error) || (m_params.audio && !OpenAudio(error))) return false;
    if (avformat_write_header(m_format, nullptr) < 0) {
      error = "header";
      return false;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // Example: 30 frames at 30 fps last 1 second, so 44,100 audio samples are due.
    const double seconds = static_cast<double>(m_params.frames) / m_params.fps;
    const int64_t audioSamples = static_cast<int64_t>(seconds * 44100);
    uint32_t frame = 0;
    int64_t sample = 0;
    // Interleaved in time order, so the muxer sees both streams advance together.
    while (frame < m_params.frames || (m_audio.codec != nullptr && sample < audioSamples)) {
      // Video goes first when no audio is left or the frame's start, in samples, is not after the
      // audio position. Example at 30 fps with 1024-sample frames: frame 1 starts at 1470. Audio
      // at 1024 is earlier, so an audio frame is sent; with audio at 2048, frame 1 goes first.
      bool videoFirst = m_audio.codec == nullptr || sample >= audioSamples ||
                        (frame < m_params.frames && frame * 44100.0 / m_params.fps <= static_cast<double>(sample));
      if (videoFirst) {
        if (!EncodeVideoFrame(frame++, error)) return false;
      } else {
        if (!EncodeAudioFrame(sample, audioSamples, error)) return false;
      }
    }
    // A null frame drains each encoder of the packets it still holds.
    if (!Flush(m_video, error) || (m_audio.codec != nullptr && !Flush(m_audio, error))) return false;
    if (av_write_trailer(m_format) < 0) {
      error = "trailer";
      return false;
    }
    // Pushes the last buffered bytes through WriteSink into out.
    avio_flush(m_format->pb);
    return true;
  }

private:
  bool OpenVideo(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(m_params.codec.c_str());
    if (codec == nullptr) {
      error = "no encoder " + m_params.codec;
      return false;
    }
    m_video.stream = avformat_new_stream(m_format, nullptr);
    m_video.codec = avcodec_alloc_context3(codec);
    AVCodecContext* c = m_video.codec;
    c->width = static_cast<int>(m_params.width);
    c->height = static_cast<int>(m_params.height);
    // A 1/fps time base lets each frame's pts be its index.
    c->time_base = AVRational {1, static_cast<int>(m_params.fps)};
    c->framerate = AVRational {static_cast<int>(m_params.fps), 1};
    // A key frame every 6 frames.
    c->gop_size = 6;
    c->thread_count = 1;
    // rawvideo keeps the painted BGR24 as it is and ffv1 takes BGR0. Every other codec gets YUV
    // 4:2:0 at 4 Mbit/s without B-frames.
    if (m_params.codec == "rawvideo") {
      c->pix_fmt = AV_PIX_FMT_BGR24;
    } else if (m_params.codec == "ffv1") {
      c->pix_fmt = AV_PIX_FMT_BGR0;
    } else {
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      c->bit_rate = 4000000;
      c->max_b_frames = 0;
    }
    // Containers that want codec headers in their own header ask for them here.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0) {
      error = "video encoder refuses the settings";
      return false;
    }
    // Copied after the encoder opens, so the stream takes the parameters the open settled.
    avcodec_parameters_from_context(m_video.stream->codecpar, c);
    m_video.stream->time_base = c->time_base;
    m_video.stream->avg_frame_rate = c->framerate;
    return true;
  }

  bool OpenAudio(std::string& error) {
    // PCM in AVI and MOV, MP2 for any other container.
    const char* name = m_params.container == "avi" || m_params.container == "mov" ? "pcm_s16le" : "mp2";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) {
      error = std::string("no encoder ") + name;
      return false;
    }
    m_audio.stream = avformat_new_stream(m_format, nullptr);
    m_audio.codec = avcodec_alloc_context3(codec);
    AVCodecContext* c = m_audio.codec;
    c->sample_rate = 44100;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->bit_rate = 192000;
    c->time_base = AVRational {1, 44100};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0) {
      error = "audio encoder refuses the settings";
      return false;
    }
    avcodec_parameters_from_context(m_audio.stream->codecpar, c);
    m_audio.stream->time_base = c->time_base;
    return true;
  }

  bool EncodeVideoFrame(uint32_t index, std::string& error) {
    AVCodecContext* c = m_video.codec;
    // A fresh black picture each frame: tightly packed BGR, width x 3 bytes a row with no padding,
    // unlike Rgb24Stride.
    std::vector<uint8_t> bgr(static_cast<size_t>(m_params.width) * m_params.height * 3, 0);
    if (m_params.paint) m_params.paint(index, bgr);
    // The last frame's buffers and settings are released before a new buffer is taken for this
    // one.
    av_frame_unref(m_frame);
    m_frame->format = c->pix_fmt;
    m_frame->width = c->width;
    m_frame->height = c->height;
    if (av_frame_get_buffer(m_frame, 0) < 0) {
      error = "frame";
      return false;
    }
    m_scaler = sws_getCachedContext(m_scaler, c->width, c->height, AV_PIX_FMT_BGR24, c->width, c->height, c->pix_fmt,
                                    SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(m_params.width * 3), 0, 0, 0};
    sws_scale(m_scaler, planes, strides, 0, c->height, m_frame->data, m_frame->linesize);
    m_frame->pts = index;
    return Send(m_video, m_frame, error);
  }

  bool EncodeAudioFrame(int64_t& sample, int64_t total, std::string& error) {
    AVCodecContext* c = m_audio.codec;
    // Codecs that take any frame length report 0; 1024 samples are sent then.
    int count = c->frame_size > 0 ? c->frame_size : 1024;
    av_frame_unref(m_frame);
    m_frame->format = c->sample_fmt;
    av_channel_layout_copy(&m_frame->ch_layout, &c->ch_layout);
    m_frame->sample_rate = c->sample_rate;
    m_frame->nb_samples = count;
    if (av_frame_get_buffer(m_frame, 0) < 0) {
      error = "audio frame";
      return false;
    }
    auto* out = reinterpret_cast<int16_t*>(m_frame->data[0]);
    for (int i = 0; i < count; ++i) {
      int64_t n = sample + i;
      // A 440 Hz sine at amplitude 8000, the same in both channels; samples at or past total are
      // silence, padding the last frame.
      double value = n < total ? std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / 44100.0) * 8000.0 : 0.0;
      out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(value);
    }
    // Time stamps count samples, matching the 1/44,100 time base.
    m_frame->pts = sample;
    sample += count;
    return Send(m_audio, m_frame, error);
  }

  // Sends one frame, or null to flush, then takes every packet that is ready. Each is rescaled
  // from the codec's time base to the stream's, which the header step may have changed, and handed
  // to the interleaving muxer.
  bool Send(Encoder& encoder, AVFrame* frame, std::string& error) {
    if (avcodec_send_frame(encoder.codec, frame) < 0) {
      error = "encode";
      return false;
    }
    while (avcodec_receive_packet(encoder.codec, m_packet) == 0) {
      av_packet_rescale_ts(m_packet, encoder.codec->time_base, encoder.stream->time_base);
      m_packet->stream_index = encoder.stream->index;
      if (av_interleaved_write_frame(m_format, m_packet) < 0) {
        error = "mux";
        return false;
      }
    }
    return true;
  }

  bool Flush(Encoder& encoder, std::string& error) { return Send(encoder, nullptr, error); }

  const VideoClipParams& m_params;
  MemorySink m_sink;
  AVFormatContext* m_format = nullptr;
  Encoder m_video;
  Encoder m_audio;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  SwsContext* m_scaler = nullptr;
};

}  // namespace

bool EncodeVideoClip(const VideoClipParams& params, std::vector<uint8_t>& out, std::string* error) {
  std::string why;
  // A zero size or rate is refused before FFmpeg is touched; a zero fps would otherwise be a
  // divisor of the clip length.
  if (params.width == 0 || params.height == 0 || params.fps == 0) {
    why = "empty clip";
  } else {
    // The writer frees its FFmpeg objects when this block ends, before out is cleared.
    ClipWriter writer(params, out);
    if (writer.Write(why)) return true;
  }
  if (error != nullptr) *error = why;
  out.clear();
  return false;
}

}  // namespace Qor::Platform
