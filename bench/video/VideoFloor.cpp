// The floor of bench_video: FFmpeg's own decode of the same clips (packets read up front, then
// only avcodec_send_packet and avcodec_receive_frame per frame, no conversion, no upload).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <vector>

#include "bench/video/VideoClips.h"
#include "tests/support/VideoClipWriter.h"

namespace {

void BM_FfmpegDecode(benchmark::State& state) {
  const auto height = static_cast<uint32_t>(state.range(0));
  auto input = Qor::Platform::MediaInput::Open(QorTest::MemoryMediaIo(VideoBench::Clip(height)), "mpeg");
  if (!input) {
    state.SkipWithError("the clip did not open");
    return;
  }
  AVFormatContext* format = input->Context();
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
  context->thread_count = 1;
  avcodec_open2(context, codec, nullptr);
  std::vector<AVPacket*> packets;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      packets.push_back(packet);
      packet = av_packet_alloc();
    } else {
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  AVFrame* frame = av_frame_alloc();
  size_t next = 0;
  for (auto _ : state) {
    // One picture a turn; at the end the decoder starts the clip again.
    while (avcodec_receive_frame(context, frame) != 0) {
      if (next == packets.size()) {
        avcodec_flush_buffers(context);
        next = 0;
      }
      avcodec_send_packet(context, packets[next++]);
    }
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame);
  }
  for (AVPacket* kept : packets) av_packet_free(&kept);
  av_frame_free(&frame);
  avcodec_free_context(&context);
}

}  // namespace

BENCHMARK(BM_FfmpegDecode)->ArgName("height")->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
