#pragma once
// THDRImage: a rectangle of linear TRGB values, indexed Pixels[x][y] with
// column 0 at the left and row 0 at the top. Textures and the environment
// image are both of this type.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "math/rgb.h"

// An image's pixels in one array, column after column: [x][y] is column x,
// row y. Copies share the array, so that a file several materials name is
// held once; SetImageSize gives an image an array of its own.
struct TImagePixels {
  std::shared_ptr<TRGB[]> Data;
  int32_t Columns = 0;
  int32_t Rows = 0;

  TRGB* operator[](int32_t x) const { return Data.get() + static_cast<size_t>(x) * Rows; }
};

struct THDRImage {
  TImagePixels Pixels;  // [x][y]
  int32_t Width = 0;
  int32_t Height = 0;
};

// Textures larger than this on a side are refused (and than the device's
// largest texture, where it is smaller), as are light probes.
constexpr int32_t kLargestImageSide = 16384;

// Gives the image a new array of [width][height] pixels, all black. A size
// that is not positive gives the empty image.
void SetImageSize(int32_t width, int32_t height, THDRImage& image);
void ClearImage(THDRImage& image);
void FreeImage(THDRImage& image);

// 8-bit textures: channel / 255, no gamma removed. On failure the image is
// empty and `error` names the file.
bool LoadBmpImage(const std::string& path, THDRImage& image, std::string& error);
bool LoadJpegImage(const std::string& path, THDRImage& image, std::string& error);

// Texture formats by their extension in lower case: "bmp", "jpg" and "jpeg"
// read as LoadBmpImage and LoadJpegImage do, through Qt; "png", "tga", "tif",
// "tiff", "psd" and "dds" through OpenImageIO, 8-bit channels as value / 255,
// deeper ones as the library scales them to 0 ... 1, float ones as stored.
// No gamma is removed; a grey image gives grey texels; alpha is not kept.
bool IsTextureFormat(const std::string& format);

// Decodes a texture file held in memory; `name` stands for it in messages.
// An image declaring more than largestSide pixels on a side, or an
// uncompressed .bmp, .tga or .tif whose file is too short for its declared
// size, is refused before anything of that size is allocated, with `error`
// naming the file and the size.
bool DecodeTextureImage(std::string_view bytes, const std::string& format, const std::string& name,
                        THDRImage& image, std::string& error,
                        int32_t largestSide = kLargestImageSide);

// Radiance RGBE pictures: top-to-bottom rows of left-to-right pixels (-Y H +X W)
// in new-style run-length scanlines. Anything else, and any damaged file, is
// refused with the reason in `error`, leaving the image empty.
bool LoadHdrImage(const std::string& path, THDRImage& image, std::string& error);
