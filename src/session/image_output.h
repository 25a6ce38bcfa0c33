#pragma once
// Image files through OpenImageIO, carrying the rendering's settings as
// metadata: text chunks in .png, attributes in .exr and .tif. The library
// reads .pfm but does not write it; that format's few lines are our own.

#include <cstdint>
#include <string>
#include <vector>

#include "session/image_format.h"

// What a saved image tells about the rendering that made it.
struct TImageInfo {
  std::string Scene;  // the scene's file name, without its folder
  std::string Probe;  // the light probe's file name; empty without one
  int32_t Samples = 0;
  double Seconds = 0.0;
  int32_t GEmit = 0, GGather = 0, CEmit = 0, CGather = 0;
  float SMBias = 0.0f, FGBias = 0.0f, Scale = 0.0f;
};

// "Lumivane 0.1.0": the program and its version, as the images name them.
std::string ProgramVersion();

// One line of the rendering's settings, the images' description.
std::string ImageDescription(const TImageInfo& info, int32_t width, int32_t height);

// 8-bit RGB, three bytes a pixel, row 0 at the top, as .png or .tif. False
// with the library's reason in error.
bool WriteShownImage(const std::string& file, TImageType type, int32_t width, int32_t height,
                     const std::vector<uint8_t>& rgb, const TImageInfo& info, std::string& error);

// Linear RGB floats, three a pixel, row 0 at the top, as .exr (half floats,
// or 32-bit ones with fullFloat), .hdr or .pfm. False with the reason in
// error.
bool WriteLinearImage(const std::string& file, TImageType type, int32_t width, int32_t height,
                      const std::vector<float>& rgb, const TImageInfo& info, bool fullFloat,
                      std::string& error);
