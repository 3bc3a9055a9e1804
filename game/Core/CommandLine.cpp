/*
 * Scans the arguments once, setting a flag for each exact option match and taking the first
 * non-option argument after the program name as the game folder. A lone "-" or a two-character
 * option is skipped and never becomes the folder.
 */
#include "game/Core/CommandLine.h"

#include <cstring>

namespace Qor {

CommandLineOptions ParseCommandLine(int argc, const char* const* argv) {
  CommandLineOptions options;
  if (argv == nullptr) return options;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument == nullptr) continue;
    if (argument[0] == '-') {
      if (std::strlen(argument) <= 2) continue;
      const char* rest = argument + 1;
      if (std::strcmp(rest, "debug") == 0) options.debug = true;
      if (std::strcmp(rest, "disablefullscreen") == 0) options.disableFullScreen = true;
    } else if (i > 0 && options.gameFolder.empty() && argument[0] != '\0') {
      options.gameFolder = argument;
    }
  }
  return options;
}

}  // namespace Qor
