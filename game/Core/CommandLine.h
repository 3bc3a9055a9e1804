// The program's command line: game [-debug] [-disablefullscreen] [GAME_FOLDER].
#pragma once

#include <string>

namespace Qor {

struct CommandLineOptions {
  bool debug = false;              // "-debug"
  bool disableFullScreen = false;  // "-disablefullscreen"
  std::string gameFolder;          // the first argument not beginning with "-"; empty when none
};

// Every argument (the program name included) longer than two characters that begins with "-"
// is an option, compared case-sensitively; other options are ignored. Options never become
// part of a path.
CommandLineOptions ParseCommandLine(int argc, const char* const* argv);

}  // namespace Qor
