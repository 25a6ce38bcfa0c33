// Writes the example scenes, their textures and the light probe.
//
//   cmake --build build --target make_examples
//   build/examples/make_examples examples
//
// The output is deterministic and committed, so users get the scenes without
// building anything; the examples test fails when the committed files differ
// from what this program writes.

#include <cstdio>
#include <exception>

#include "example_scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples <examples folder>\n");
    return 2;
  }
  try {
    for (const std::string& path : WriteExamples(argv[1])) std::printf("%s\n", path.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_examples: %s\n", e.what());
    return 1;
  }
  return 0;
}
