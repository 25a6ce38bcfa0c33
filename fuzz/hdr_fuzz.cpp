// The Radiance reader and the environment set-up on any bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "render/scene.h"
#include "scene/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TScene scene;
  std::string error;
  if (LoadHdrImage(FuzzFile(data, size, ".hdr"), scene.EnvImage, error))
    SetupEnvironment(scene, error);
  return 0;
}
