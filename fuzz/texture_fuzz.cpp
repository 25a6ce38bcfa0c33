// Texture loading on any bytes, under each name a scene may give a texture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "scene/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THDRImage image;
  std::string error;
  LoadBmpImage(FuzzFile(data, size, ".bmp"), image, error);
  LoadJpegImage(FuzzFile(data, size, ".jpg"), image, error);
  return 0;
}
