// The MQO reader on any bytes: it accepts or refuses, never crashes or hangs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/mqo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMQOFile file;
  std::string error;
  ParseMQO(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.mqo", file, error);
  return 0;
}
