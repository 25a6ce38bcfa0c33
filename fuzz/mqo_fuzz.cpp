// The MQO readers on any bytes: the Ver 1.0 reader and the tolerant reader of
// later 1.x documents (chosen by the format line) on the text, and the
// .mqoz archive reader when the bytes look like a zip archive. Each accepts
// or refuses, never crashes or hangs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_file.h"
#include "scene/mqo.h"
#include "scene/mqoz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TMQOFile file;
  std::string error;
  ParseMQO(bytes, "fuzz.mqo", file, error);
  if (bytes.starts_with("PK")) {
    TMQOFile zipped;
    TMQOZ archive;
    LoadMQO(FuzzFile(data, size, ".mqoz"), zipped, error, &archive);
  }
  return 0;
}
