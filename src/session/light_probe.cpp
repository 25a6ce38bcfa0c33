/*
 * Reads the probe into a local image and moves it into the scene only after success, before
 * SetupEnvironment works on the scene.
 */
#include "session/light_probe.h"

#include <utility>

#include "render/scene.h"
#include "scene/image.h"

bool LoadLightProbe(TScene& scene, const std::string& file, std::string& error) {
  THDRImage image;
  if (!LoadHdrImage(file, image, error)) {
    scene.UseIBL = false;
    return false;
  }
  scene.EnvImage = std::move(image);
  scene.EnvFile = file;
  scene.UseIBL = SetupEnvironment(scene, error);
  return scene.UseIBL;
}
