#pragma once
// The image files the program writes, chosen by the file name's extension:
// the shown picture (.bmp as the back buffer is, .png and .tif in 8 bits) or
// the linear image before the display's gamma and clamping (.exr, .hdr,
// .pfm).

#include <cstdint>
#include <string>
#include <vector>

enum class TImageType : uint8_t { Bmp, Png, Tiff, Exr, Hdr, Pfm };

struct TImageFormat {
  TImageType Type;
  const char* Extension;  // lower case, without the dot
  const char* Filter;     // Save Image's filter line
  bool Linear;            // the linear image rather than the shown picture
};

// Every format, .bmp first (the default of Save Image and of batches).
const std::vector<TImageFormat>& ImageFormats();

// The format of a file name's extension, case ignored; null when the name has
// no extension or one the program does not write.
const TImageFormat* ImageFormatOfPath(const std::string& path);

// The format named by an extension, with or without its dot ("exr", ".EXR");
// null for any other text.
const TImageFormat* ImageFormatNamed(const std::string& extension);

// ".bmp, .png, .tif, .exr, .hdr or .pfm": the formats for a message.
std::string ImageFormatList();

// The name with "." + extension appended when its file name has no
// extension; any other name as it is.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);
