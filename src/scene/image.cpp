#include "scene/image.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace {

// Radiance pictures larger than this (or than kLargestImageSide on a side)
// are refused rather than allocated.
constexpr int64_t kMaxHdrPixels = int64_t{1} << 26;

// The 32-bit bitmap of any image Qt loads: Qt converts any pixel format and
// row order.
void FromQImage(const QImage& loaded, THDRImage& image) {
  QImage bitmap = loaded.convertToFormat(QImage::Format_RGB32);
  SetImageSize(bitmap.width(), bitmap.height(), image);
  for (int y = 0; y < image.Height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bitmap.constScanLine(y));
    for (int x = 0; x < image.Width; ++x) {
      uint32_t p = row[x];
      image.Pixels[x][y] = {((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f,
                            (p & 255) / 255.0f};
    }
  }
}

std::string Declared(int64_t width, int64_t height) {
  return "declares " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Refuses a size beyond the largest side, before anything that size exists.
bool FitsLargestSide(int64_t width, int64_t height, int32_t largestSide, const std::string& name,
                     std::string& error) {
  if (width <= largestSide && height <= largestSide) return true;
  error = name + ": the image " + Declared(width, height) + ", more than " +
          std::to_string(largestSide) + " on a side";
  return false;
}

uint32_t LittleEndian(std::string_view b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A bitmap whose uncompressed rows need more bytes than the file has is
// refused from its header: decoding it would allocate the declared size.
bool BmpHoldsItsPixels(std::string_view b, const std::string& name, std::string& error) {
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return true;  // Qt refuses it
  uint32_t offset = LittleEndian(b, 10, 4), header = LittleEndian(b, 14, 4);
  int64_t width, height;
  uint32_t bits, compression = 0;
  if (header == 12) {  // the OS/2 header: 16-bit sizes, never compressed
    width = LittleEndian(b, 18, 2), height = LittleEndian(b, 20, 2);
    bits = LittleEndian(b, 24, 2);
  } else if (header >= 40 && b.size() >= 34) {
    width = static_cast<int32_t>(LittleEndian(b, 18, 4));
    height = static_cast<int32_t>(LittleEndian(b, 22, 4));
    bits = LittleEndian(b, 28, 2), compression = LittleEndian(b, 30, 4);
  } else {
    return true;
  }
  // Plain rows, with or without bit-field masks; run-length and embedded
  // JPEG or PNG data cannot be judged from the header.
  if (compression != 0 && compression != 3 && compression != 6) return true;
  // Rows that fit, counted by division: the product of two declared sizes
  // can pass any integer type.
  int64_t rowBytes = (std::llabs(width) * bits + 31) / 32 * 4;
  int64_t room = static_cast<int64_t>(b.size()) - static_cast<int64_t>(offset);
  if (rowBytes == 0 || (room >= 0 && std::llabs(height) <= room / rowBytes)) return true;
  error = name + ": the image " + Declared(width, std::llabs(height)) + ", more than its " +
          std::to_string(b.size()) + " bytes hold";
  return false;
}

bool DecodeWithQt(std::string_view bytes, const char* format, const std::string& name,
                  int32_t largestSide, THDRImage& image, std::string& error) {
  QByteArray data = QByteArray::fromRawData(
      bytes.data(), static_cast<qsizetype>(std::min<size_t>(bytes.size(), INT32_MAX)));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // The declared size, from the header; Qt's own allocation limit holds
  // for what passes.
  QImageReader reader(&buffer, format);
  if (std::string_view(format) == "BMP" && !BmpHoldsItsPixels(bytes, name, error)) return false;
  QSize size = reader.size();
  if (size.isValid() && !FitsLargestSide(size.width(), size.height(), largestSide, name, error))
    return false;
  QImage loaded = reader.read();
  if (loaded.isNull()) {
    error = name + ": cannot read the " + format + " image";
    return false;
  }
  FromQImage(loaded, image);
  return true;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool LoadTexture(const std::string& path, const char* format, THDRImage& image,
                 std::string& error) {
  FreeImage(image);
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    error = path + ": cannot read the " + format + " image";
    return false;
  }
  return DecodeWithQt(bytes, format, path, kLargestImageSide, image, error);
}

std::string OiioError(const OIIO::ImageInput* in) {
  std::string text = in ? in->geterror() : OIIO::geterror();
  return text.empty() ? "unknown error" : text;
}

// Rows from the top, as OpenImageIO delivers them for every format.
bool DecodeWithOiio(std::string_view bytes, const std::string& format, const std::string& name,
                    int32_t largestSide, THDRImage& image, std::string& error) {
  OIIO::Filesystem::IOMemReader memory(bytes.data(), bytes.size());
  OIIO::ImageSpec config;
  // Some readers take the memory reader only from the configuration.
  void* proxy = &memory;
  config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
  // Colours as stored, not multiplied by their alpha.
  config.attribute("oiio:UnassociatedAlpha", 1);
  // The reader chosen by the format, then opened on the memory: opening by
  // name first probes the proxy in a way that the PSD and DDS readers fail.
  auto in = OIIO::ImageInput::create(format, false, &config, &memory);
  OIIO::ImageSpec opened;
  if (!in || !in->open("texture." + format, opened, config)) {
    error = name + ": cannot read the " + format + " image: " + OiioError(in.get());
    return false;
  }
  const OIIO::ImageSpec& spec = in->spec();
  int64_t width = spec.width, height = spec.height, channels = spec.nchannels;
  if (width < 1 || height < 1 || channels < 1) {
    error = name + ": the " + format + " image has no pixels";
    return false;
  }
  // Uncompressed Targa and TIFF data must be in the file. The size in
  // doubles: declared sizes multiply past any integer type.
  std::string compression = spec.get_string_attribute("compression");
  double raw = static_cast<double>(width) * static_cast<double>(height) *
               static_cast<double>(channels) * static_cast<double>(spec.format.size());
  if ((format == "tga" || format == "tif" || format == "tiff") &&
      (compression.empty() || compression == "none") && raw > static_cast<double>(bytes.size())) {
    error = name + ": the image " + Declared(width, height) + ", more than its " +
            std::to_string(bytes.size()) + " bytes hold";
    return false;
  }
  if (!FitsLargestSide(width, height, largestSide, name, error)) return false;
  bool eight = spec.format == OIIO::TypeDesc::UINT8;
  std::vector<uint8_t> bytes8(eight ? width * height * channels : 0);
  std::vector<float> floats(eight ? 0 : width * height * channels);
  void* data = eight ? static_cast<void*>(bytes8.data()) : floats.data();
  if (!in->read_image(0, 0, 0, static_cast<int>(channels),
                      eight ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT, data)) {
    error = name + ": cannot read the " + format + " image: " + OiioError(in.get());
    return false;
  }
  auto value = [&](int64_t i) { return eight ? bytes8[i] / 255.0f : floats[i]; };
  int64_t g = channels >= 3 ? 1 : 0, b = channels >= 3 ? 2 : 0;
  SetImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height), image);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      int64_t p = (y * width + x) * channels;
      image.Pixels[x][y] = {value(p), value(p + g), value(p + b)};
    }
  return true;
}

[[noreturn]] void Refuse(const std::string& reason) {
  throw std::runtime_error(reason);
}

// A cursor over the file bytes that never reads outside them.
struct TByteReader {
  const std::vector<uint8_t>& Data;
  size_t Pos = 0;

  size_t Left() const { return Data.size() - Pos; }
  uint8_t Next(const char* what) {
    if (Pos >= Data.size()) Refuse(std::string("truncated file (ends inside ") + what + ")");
    return Data[Pos++];
  }
};

// Leading blanks, then digits up to the first other character; -1 if none.
int64_t ParseDimension(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size() || s[i] < '0' || s[i] > '9') return -1;
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > kMaxHdrPixels) return kMaxHdrPixels + 1;
  }
  return value;
}

[[noreturn]] void RefuseOrientation(const std::string& line) {
  Refuse("unsupported orientation \"" + line +
         "\" (only top-to-bottom rows of left-to-right pixels, -Y H +X W)");
}

// "-Y <height> +X <width>" with the minus sign already seen.
void ParseResolution(const std::string& line, int64_t& width, int64_t& height) {
  if (line.size() < 2 || line[1] != 'Y') RefuseOrientation(line);
  std::string_view rest = std::string_view(line).substr(2);
  size_t p = rest.find("+X", 1);
  if (p == std::string_view::npos) RefuseOrientation(line);
  height = ParseDimension(rest.substr(0, p));
  width = ParseDimension(rest.substr(p + 2));
  if (height < 1 || width < 1) Refuse("bad resolution line \"" + line + "\"");
}

bool NewScanlineFollows(const TByteReader& in) {
  return in.Left() >= 2 && in.Data[in.Pos] == 2 && in.Data[in.Pos + 1] == 2;
}

// Reads header lines up to the first new-style scanline; returns the size.
void ReadHdrHeader(TByteReader& in, int64_t& width, int64_t& height) {
  width = height = 0;
  for (;;) {
    auto start = in.Data.begin() + static_cast<std::ptrdiff_t>(in.Pos);
    auto lf = std::find(start, in.Data.end(), '\n');
    if (lf == in.Data.end()) Refuse("truncated header (no line feed)");
    std::string line(start, lf);
    in.Pos += line.size() + 1;
    if (!line.empty() && line[0] == '-') {
      ParseResolution(line, width, height);
      if (!NewScanlineFollows(in))
        Refuse("scanlines are not in the new run-length form (flat or old-style data)");
    } else if (!line.empty() && line[0] == '+') {
      RefuseOrientation(line);
    }
    if (NewScanlineFollows(in)) break;
  }
  if (width == 0) Refuse("no resolution line before the pixel data");
  if (width > kLargestImageSide || height > kLargestImageSide || width * height > kMaxHdrPixels)
    Refuse("picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is too large (at most " + std::to_string(kLargestImageSide) +
           " on a side and " + std::to_string(kMaxHdrPixels) + " pixels)");
}

// One component of one row: runs of b > 128 repeat a byte b - 128 times,
// other runs copy b bytes. No run may leave the row.
void ReadComponent(TByteReader& in, uint8_t* row, int64_t width, int64_t y) {
  for (int64_t x = 0; x < width;) {
    uint8_t b = in.Next("a scanline");
    int64_t n = b > 128 ? b - 128 : b;
    if (x + n > width) Refuse("run past the end of row " + std::to_string(y));
    if (b > 128) {
      uint8_t value = in.Next("a scanline");
      for (int64_t i = 0; i < n; ++i) row[4 * (x + i)] = value;
    } else {
      if (in.Left() < static_cast<size_t>(n)) Refuse("truncated file (ends inside a scanline)");
      for (int64_t i = 0; i < n; ++i) row[4 * (x + i)] = in.Data[in.Pos++];
    }
    x += n;
  }
}

void DecodeHdr(const std::vector<uint8_t>& data, THDRImage& image) {
  TByteReader in{data};
  int64_t width, height;
  ReadHdrHeader(in, width, height);
  // Every row takes at least its header and two bytes per 127 pixels and
  // component: refuse a file too short for its size before allocating.
  int64_t least = height * (4 + 8 * ((width + 126) / 127));
  if (static_cast<int64_t>(in.Left()) < least)
    Refuse("truncated file (too short for " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels)");
  std::vector<uint8_t> rgbe(static_cast<size_t>(width * height * 4), 255);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t h[4];
    for (uint8_t& byte : h) byte = in.Next("a scanline header");
    if (h[0] != 2 || h[1] != 2 || ((h[2] << 8) | h[3]) != width)
      Refuse("row " + std::to_string(y) +
             " is not a new-style run-length scanline of the picture's width");
    uint8_t* row = rgbe.data() + y * width * 4;
    for (int c = 0; c < 4; ++c) ReadComponent(in, row + c, width, y);
  }
  SetImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height), image);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* p = rgbe.data() + (y * width + x) * 4;
      float f = std::ldexp(1.0f, p[3] - 136);
      image.Pixels[x][y] = {p[0] * f, p[1] * f, p[2] * f};
    }
}

}  // namespace

void SetImageSize(int32_t width, int32_t height, THDRImage& image) {
  if (width <= 0 || height <= 0) width = height = 0;
  image.Width = width;
  image.Height = height;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  image.Pixels = {count > 0 ? std::make_shared<TRGB[]>(count) : nullptr, width, height};
  ClearImage(image);
}

void ClearImage(THDRImage& image) {
  const TImagePixels& p = image.Pixels;
  std::fill_n(p.Data.get(), static_cast<size_t>(p.Columns) * p.Rows, TRGB{0.0f, 0.0f, 0.0f});
}

void FreeImage(THDRImage& image) {
  image.Pixels = {};
  image.Width = image.Height = 0;
}

bool LoadBmpImage(const std::string& path, THDRImage& image, std::string& error) {
  return LoadTexture(path, "BMP", image, error);
}

bool LoadJpegImage(const std::string& path, THDRImage& image, std::string& error) {
  return LoadTexture(path, "JPG", image, error);
}

bool IsTextureFormat(const std::string& format) {
  for (const char* known : {"bmp", "jpg", "jpeg", "png", "tga", "tif", "tiff", "psd", "dds"})
    if (format == known) return true;
  return false;
}

bool DecodeTextureImage(std::string_view bytes, const std::string& format, const std::string& name,
                        THDRImage& image, std::string& error, int32_t largestSide) {
  FreeImage(image);
  bool ok = false;
  if (format == "bmp")
    ok = DecodeWithQt(bytes, "BMP", name, largestSide, image, error);
  else if (format == "jpg" || format == "jpeg")
    ok = DecodeWithQt(bytes, "JPG", name, largestSide, image, error);
  else if (IsTextureFormat(format))
    ok = DecodeWithOiio(bytes, format, name, largestSide, image, error);
  else
    error = name + ": the ." + format + " format is not read";
  if (!ok) FreeImage(image);
  return ok;
}

bool LoadHdrImage(const std::string& path, THDRImage& image, std::string& error) {
  FreeImage(image);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  try {
    DecodeHdr(data, image);
    return true;
  } catch (const std::runtime_error& e) {
    FreeImage(image);
    error = path + ": not a supported Radiance picture: " + e.what();
    return false;
  }
}
