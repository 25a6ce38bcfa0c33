#pragma once
// Images and the device: textures from the images a scene's loading decoded,
// and colour surfaces written as .bmp files. Both go through the device's
// lock and read-back, so they need nothing of how the device keeps images.

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "scene/image.h"

// A texture in A8R8G8B8 with a full mip chain from an image loading decoded
// (each channel rounded to a byte, opaque); an empty image gives an empty
// texture (Name None).
TTexture CreateTextureFromImage(TDevice& device, const THDRImage& image);

// A colour surface as 8-bit RGB, three bytes a pixel, row 0 first: each
// channel clamped and rounded as the shown image is. Empty for a depth
// surface.
std::vector<uint8_t> ReadSurfaceBytes(const TSurface& surface);

// Writes a colour surface as a .bmp file (8 bits per channel, clamped). False
// for a depth surface or a file that cannot be written.
bool SaveSurfaceToFile(const std::string& path, const TSurface& surface);
