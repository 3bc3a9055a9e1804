/*
 * Wraps the caller's MediaIo callbacks in an AVIOContext and opens one named FFmpeg demuxer over
 * it. ReadPacket and Seek are the AVIO callbacks; both reach the MediaInput through the opaque
 * pointer and keep m_position, the byte offset of the source, so that relative seeks can be
 * resolved. Open checks the demuxer name and builds the AVIO context. It then restricts the format
 * context to that demuxer, with no protocols and no nested opens, and reads stream information
 * under a picture-size cap.
 */
#include "platform/media/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Qor::Platform {
namespace {

// Allocated with av_malloc because the AVIO context may replace its buffer; the destructor frees
// whichever buffer it holds at the end.
constexpr int kIoBufferSize = 32 * 1024;

// Containers may ask to open other files (references, playlists): refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// FFmpeg prints its notes on the data it reads ("Estimating duration from bitrate", damaged
// frames) to the console. A game's player has nothing to do with them, and what fails is reported
// by the callers with its reason: they are not printed.
void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

std::string MediaErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int MediaInput::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<MediaInput*>(opaque);
  // A missing read callback counts as an I/O error, and a read of 0 bytes is reported to FFmpeg as
  // the end of the data.
  if (!self->m_io.read) return AVERROR(EIO);
  const int n = self->m_io.read(buffer, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  // m_position follows the bytes consumed, so SEEK_CUR can be resolved without asking the source.
  self->m_position += n;
  return n;
}

int64_t MediaInput::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<MediaInput*>(opaque);
  const int64_t size = self->m_io.size ? self->m_io.size() : -1;
  // AVSEEK_FORCE is stripped and AVSEEK_SIZE is answered from the size callback (ENOSYS when
  // unknown). For example, SEEK_END with size 5000 and offset -128 targets 4872. A negative target
  // or a missing seek callback gives EINVAL, and m_position becomes whatever position the seek
  // callback reports.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
  int64_t target;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = self->m_position + offset;
      break;
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0 || !self->m_io.seek) return AVERROR(EINVAL);
  const int64_t at = self->m_io.seek(target);
  if (at < 0) return AVERROR(EIO);
  self->m_position = at;
  return at;
}

std::unique_ptr<MediaInput> MediaInput::Open(MediaIo io, const std::string& formatName, std::string* error) {
  QuietLibraryLog();
  const AVInputFormat* format = av_find_input_format(formatName.c_str());
  if (format == nullptr) {
    SetError(error, "no demuxer named \"" + formatName + "\"");
    return nullptr;
  }
  // Until m_context is set, destroying input frees only the AVIO context, so each early return
  // releases what has been made.
  std::unique_ptr<MediaInput> input(new MediaInput());
  input->m_io = std::move(io);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return nullptr;
  input->m_avio = avio_alloc_context(buffer, kIoBufferSize, 0, input.get(), &MediaInput::ReadPacket, nullptr,
                                     &MediaInput::Seek);
  if (input->m_avio == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return nullptr;
  context->pb = input->m_avio;
  // With custom I/O flagged, closing the format context leaves pb alone; the destructor frees the
  // AVIO context itself after closing.
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->io_open = RefuseNestedOpen;
  context->format_whitelist = av_strdup(format->name);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  const int opened = avformat_open_input(&context, nullptr, format, &options);
  av_dict_free(&options);
  if (opened < 0) {
    // avformat_open_input frees the context on failure.
    SetError(error, "the " + formatName + " demuxer refused the data: " + MediaErrorText(opened));
    return nullptr;
  }
  input->m_context = context;
  // The pass that reads stream information decodes pictures too: a few bytes that declare a
  // huge picture must not make it allocate one.
  std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
  for (AVDictionary*& streamOption : streamOptions) {
    av_dict_set_int(&streamOption, "max_pixels", kMaxPicturePixels, 0);
  }
  const int info = avformat_find_stream_info(context, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& streamOption : streamOptions) av_dict_free(&streamOption);
  if (info < 0) {
    SetError(error, "no stream information: " + MediaErrorText(info));
    return nullptr;
  }
  return input;
}

MediaInput::~MediaInput() {
  if (m_context != nullptr) avformat_close_input(&m_context);
  if (m_avio != nullptr) {
    av_freep(&m_avio->buffer);
    avio_context_free(&m_avio);
  }
}

uint32_t MediaInput::DurationMs() const {
  if (m_context == nullptr || m_context->duration == AV_NOPTS_VALUE || m_context->duration <= 0) return 0;
  // The duration is in AV_TIME_BASE units (microseconds), so 185500000 gives 185500 ms; values
  // beyond 32 bits are clamped.
  const int64_t ms = m_context->duration / (AV_TIME_BASE / 1000);
  return ms > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace Qor::Platform
