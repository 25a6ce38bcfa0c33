/*
 * Looks up image formats in one static table and builds names and messages from it. A path is cut
 * down to its extension and goes through the same lookup as a bare extension, which ignores case
 * and one leading dot. The returned pointers point into the table, so they stay valid for the rest
 * of the run and are not freed by callers.
 */
#include "session/image_format.h"

#include <filesystem>

#include "scene/text_case.h"

const std::vector<TImageFormat>& ImageFormats() {
  static const std::vector<TImageFormat> formats{
      {TImageType::Bmp, "bmp", "ビットマップ (*.bmp)", false},
      {TImageType::Png, "png", "PNG (*.png)", false},
      {TImageType::Tiff, "tif", "TIFF (*.tif)", false},
      {TImageType::Exr, "exr", "OpenEXR (*.exr)", true},
      {TImageType::Hdr, "hdr", "Radiance HDR (*.hdr)", true},
      {TImageType::Pfm, "pfm", "PFM (*.pfm)", true},
  };
  return formats;
}

const TImageFormat* ImageFormatNamed(const std::string& extension) {
  std::string name = LowerText(extension);
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  for (const TImageFormat& f : ImageFormats())
    if (name == f.Extension) return &f;
  return nullptr;
}

const TImageFormat* ImageFormatOfPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  return extension.empty() ? nullptr : ImageFormatNamed(extension);
}

std::string ImageFormatList() {
  const std::vector<TImageFormat>& formats = ImageFormats();
  std::string text;
  for (size_t i = 0; i < formats.size(); ++i) {
    // The last entry is joined by " or " without a comma: three entries read ".a, .b or .c".
    if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
    text += std::string(".") + formats[i].Extension;
  }
  return text;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  // An extension the program does not write still counts, so "a.xyz" is kept as it is.
  if (std::filesystem::path(path).has_extension()) return path;
  return path + "." + extension;
}
