#pragma once
// Saving the rendered image in the format its name asks for: the shown
// picture as .bmp, .png or .tif, the linear image as .exr, .hdr or .pfm,
// each written safely (complete or not at all) and, but for .bmp, with the
// rendering's settings as metadata.

#include <string>

#include "session/image_output.h"

struct TProgram;

// The scene, the probe, the samples and seconds so far and the settings.
TImageInfo ImageInfoOf(const TProgram& program);

// Needs the program's renderer. False with the reason in error for a name
// whose extension is not an image format, a linear format while nothing is
// being rendered, or a file that cannot be written; an earlier file of that
// name is then left as it was.
bool SaveImage(TProgram& program, const std::string& path, std::string& error);
