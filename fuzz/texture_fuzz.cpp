// Texture loading on any bytes, under each name a scene may give a texture:
// the .bmp and .jpg readers through Qt and the other formats through
// OpenImageIO.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_file.h"
#include "scene/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  THDRImage image;
  std::string error;
  LoadBmpImage(FuzzFile(data, size, ".bmp"), image, error);
  LoadJpegImage(FuzzFile(data, size, ".jpg"), image, error);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* format : {"png", "tga", "tif", "psd", "dds"})
    DecodeTextureImage(bytes, format, std::string("fuzz.") + format, image, error);
  return 0;
}
