/*
 * Matches exactly: "MPG" or "Avi" yields empty, which VideoDecoder::Open rejects as no container.
 */
#include "platform/media/VideoDecoder.h"

namespace Qor::Platform {

std::string ContainerForType(const std::string& type) {
  if (type == "avi") return "avi";
  if (type == "mpg" || type == "mpeg") return "mpeg";
  if (type == "mov") return "mov";
  return std::string();
}

}  // namespace Qor::Platform
