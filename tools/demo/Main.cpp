// Writes the demo game into the folder given on the command line (the build's output folder).
#include <cstdio>
#include <exception>

#include "tools/demo/DemoGame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_game OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    Demo::WriteDemoGame(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_game: %s\n", e.what());
    return 1;
  }
  return 0;
}
