/*
 * Encodes 16-bit PCM to MP3 bytes in memory and makes sine tones to feed it. The muxer writes
 * through a custom I/O context whose Write and Seek callbacks act on a Memory buffer. Drain moves
 * each packet the encoder has ready into the muxer. EncodeMp3 chains every step on one ok flag,
 * frees everything on every path, and returns the buffer only when all steps succeeded.
 */
#include "tests/support/Mp3Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>

namespace QorTest {
namespace {

struct Memory {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

int Write(void* opaque, uint8_t* buffer, int size) {
  auto* memory = static_cast<Memory*>(opaque);
  // A write after a seek back overwrites in place. A write past the end grows the buffer,
  // zero-filling any gap a seek beyond it left.
  const size_t end = static_cast<size_t>(memory->position) + static_cast<size_t>(size);
  if (memory->bytes.size() < end) memory->bytes.resize(end);
  std::memcpy(memory->bytes.data() + memory->position, buffer, static_cast<size_t>(size));
  memory->position = static_cast<int64_t>(end);
  return size;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* memory = static_cast<Memory*>(opaque);
  // The force flag is cleared so it does not hide the real request. AVSEEK_SIZE reports the length
  // without moving, and an unknown mode fails with -1.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(memory->bytes.size());
  if (whence == SEEK_SET) memory->position = offset;
  else if (whence == SEEK_CUR) memory->position += offset;
  else if (whence == SEEK_END) memory->position = static_cast<int64_t>(memory->bytes.size()) + offset;
  else return -1;
  return memory->position;
}

bool Drain(AVCodecContext* codec, AVFormatContext* muxer, AVStream* stream, AVPacket* packet) {
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet);
    // EAGAIN means the encoder needs more input, and EOF means it is flushed; both end the drain
    // successfully.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_write_frame(muxer, packet) < 0) return false;
    av_packet_unref(packet);
  }
}

}  // namespace

std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& interleaved, int channels, int sampleRate, int bitRate) {
  std::vector<uint8_t> result;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (encoder == nullptr) return result;
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  av_channel_layout_default(&codec->ch_layout, channels);
  codec->sample_rate = sampleRate;
  codec->sample_fmt = AV_SAMPLE_FMT_S16P;
  codec->bit_rate = bitRate;
  codec->time_base = AVRational{1, sampleRate};
  Memory memory;
  AVFormatContext* muxer = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
            avformat_alloc_output_context2(&muxer, nullptr, "mp3", nullptr) >= 0 && muxer != nullptr;
  AVStream* stream = nullptr;
  if (ok) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
    muxer->pb = avio_alloc_context(buffer, 4096, 1, &memory, nullptr, Write, Seek);
    stream = avformat_new_stream(muxer, nullptr);
    ok = muxer->pb != nullptr && stream != nullptr && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    if (ok) {
      stream->time_base = codec->time_base;
      ok = avformat_write_header(muxer, nullptr) >= 0;
    }
  }
  const int frameSize = ok ? codec->frame_size : 0;
  // Only whole sample frames are counted: 5 samples in 2 channels give 2 frames, and the odd
  // sample is dropped.
  const size_t total = interleaved.size() / static_cast<size_t>(channels);
  for (size_t at = 0; ok && at < total; at += static_cast<size_t>(frameSize)) {
    // Frames take the encoder's fixed size, and the last one may be shorter: 2000 samples with a
    // size of 1152 give 1152, then 848.
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(frameSize), total - at));
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->sample_rate = sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int c = 0; ok && c < channels; ++c) {
      auto* plane = reinterpret_cast<int16_t*>(frame->data[c]);
      for (int i = 0; i < n; ++i) plane[i] = interleaved[(at + static_cast<size_t>(i)) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    }
    // The pts is the index of the frame's first sample, matching the 1 / sample rate time base.
    frame->pts = static_cast<int64_t>(at);
    ok = ok && avcodec_send_frame(codec, frame) >= 0 && Drain(codec, muxer, stream, packet);
  }
  // A null frame flushes the encoder's delayed samples before the trailer is written.
  if (ok) ok = avcodec_send_frame(codec, nullptr) >= 0 && Drain(codec, muxer, stream, packet);
  if (ok) ok = av_write_trailer(muxer) >= 0;
  if (muxer != nullptr) {
    if (muxer->pb != nullptr) {
      avio_flush(muxer->pb);
      // The I/O buffer is freed through the context's own pointer, since that is the buffer it
      // holds at the end.
      av_freep(&muxer->pb->buffer);
      avio_context_free(&muxer->pb);
    }
    avformat_free_context(muxer);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  if (ok) result = std::move(memory.bytes);
  return result;
}

std::vector<int16_t> SineTone(int sampleRate, int channels, uint32_t ms, double hz, int amplitude) {
  // Sample frames, rounded down: 44100 Hz for 10 ms gives 441.
  const size_t frames = static_cast<size_t>(sampleRate) * ms / 1000;
  std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / sampleRate)));
    for (int c = 0; c < channels; ++c) samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
  }
  return samples;
}

}  // namespace QorTest
