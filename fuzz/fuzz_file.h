#pragma once
// The readers under fuzzing take file names, as the program calls them: each
// input is written to one scratch file per process and read back from there.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The scratch file's name with the given extension; the input is written to it.
inline std::string FuzzFile(const uint8_t* data, size_t size, const std::string& extension) {
  const char* dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir ? dir : "/tmp") + "/lumivane-fuzz-" + std::to_string(getpid()) + extension;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
