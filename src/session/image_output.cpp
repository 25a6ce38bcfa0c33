/*
 * Turns an array of RGB values into a complete file in memory and then writes its bytes in one go.
 * Both public writers check the array's size first, because the encoders read width x height x 3
 * values without checking again. The pixels then pass through OpenImageIO, or through EncodePfm
 * for Pfm, and the bytes end in WriteBytes. A failed check or encoding stops before the file is
 * opened, so an existing file is only truncated once its new contents are ready.
 */
#include "session/image_output.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

const char* WriterName(TImageType type) {
  switch (type) {
    case TImageType::Png:
      return "png";
    case TImageType::Tiff:
      return "tiff";
    case TImageType::Exr:
      return "openexr";
    case TImageType::Hdr:
      return "hdr";
    // Bmp and Pfm do not come here on the way from SaveImage: WriteImage saves Bmp straight from
    // the surface, and WriteLinearImage encodes Pfm itself.
    default:
      return "";
  }
}

// Gives six significant digits without trailing zeros: 0.25 stays "0.25" and 12.3456789 becomes
// "12.3457". The longest result, with sign and exponent, is far below 32 characters.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// PNG keeps text chunks only; the other formats keep the values' types.
template <typename T>
void Attribute(OIIO::ImageSpec& spec, const std::string& name, T value, bool asText) {
  std::string key = "Lumivane:" + name;
  // The choice has to be made at compile time: Number takes a double, so the asText branch would
  // not compile for a string.
  if constexpr (std::is_same_v<T, std::string>)
    spec.attribute(key, value);
  else if (asText)
    spec.attribute(key, Number(value));
  else
    spec.attribute(key, value);
}

void AddMetadata(OIIO::ImageSpec& spec, TImageType type, const TImageInfo& info) {
  spec.attribute("Software", ProgramVersion());
  spec.attribute("DocumentName", info.Scene);
  // Width and height come from the spec, so the caller must have set its size before adding the
  // metadata.
  spec.attribute("ImageDescription", ImageDescription(info, spec.width, spec.height));
  bool text = type == TImageType::Png;
  Attribute(spec, "Scene", info.Scene, text);
  if (!info.Probe.empty()) Attribute(spec, "Probe", info.Probe, text);
  Attribute(spec, "Samples", info.Samples, text);
  Attribute(spec, "Seconds", static_cast<float>(info.Seconds), text);
  Attribute(spec, "GEmit", info.GEmit, text);
  Attribute(spec, "GGather", info.GGather, text);
  Attribute(spec, "CEmit", info.CEmit, text);
  Attribute(spec, "CGather", info.CGather, text);
  Attribute(spec, "SMBias", info.SMBias, text);
  Attribute(spec, "FGBias", info.FGBias, text);
  Attribute(spec, "Scale", info.Scale, text);
  // libtiff 4.5 refuses the Exif block this library writes by default.
  if (type == TImageType::Tiff) spec.attribute("tiff:write_exif", 0);
}

bool SizeMatches(size_t values, int32_t width, int32_t height, std::string& error) {
  // The cast comes first so that the whole product is computed as size_t: 30000 x 30000 x 3 is
  // 2700000000, more than an int32_t holds. A 640 x 480 image needs exactly 921600 values; more
  // are refused just as fewer are.
  if (values == static_cast<size_t>(width) * height * 3) return true;
  error = "the pixels do not fill a " + std::to_string(width) + " x " + std::to_string(height) +
          " image";
  return false;
}

// The library encodes into memory: not every one of its writers notices a
// failed write to a file (its PNG writer reports a truncated file as
// written), so the bytes go to the file by WriteBytes, which checks.
bool Encode(TImageType type, OIIO::ImageSpec spec, OIIO::TypeDesc given, const void* pixels,
            const TImageInfo& info, std::vector<unsigned char>& bytes, std::string& error) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(WriterName(type));
  if (!out) {
    error = OIIO::geterror();
    return false;
  }
  // The metadata must be in the spec before open, which takes the spec and starts the image from
  // it.
  AddMetadata(spec, type, info);
  OIIO::Filesystem::IOVecOutput memory(bytes);
  // The proxy must be set before open, or the writer would create a real file called "image"; here
  // that name is only a label. write_image converts from the given type to the spec's, such as
  // float to half.
  bool ok =
      out->set_ioproxy(&memory) && out->open("image", spec) && out->write_image(given, pixels);
  // Close is called even when an earlier step failed, and its own failure counts too, since a
  // writer may put out its last bytes there. It must happen here: memory is declared after out and
  // so is destroyed before it.
  ok = out->close() && ok;
  if (!ok) error = out->geterror();
  return ok;
}

// "PF", the size, a negative scale for little-endian floats, then the rows
// from the bottom up.
static_assert(std::endian::native == std::endian::little, "PFM rows are copied as they are");
// A 2 x 2 image has a 12-byte header and rows of 24 bytes. The loop copies the row at byte 24
// first and the one at byte 0 second, 60 bytes in all.
std::vector<unsigned char> EncodePfm(int32_t width, int32_t height, const std::vector<float>& rgb) {
  std::string header = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
  std::vector<unsigned char> bytes(header.begin(), header.end());
  size_t row = static_cast<size_t>(width) * 3 * sizeof(float);
  for (int32_t y = height - 1; y >= 0; --y) {
    auto start = reinterpret_cast<const unsigned char*>(rgb.data()) + y * row;
    bytes.insert(bytes.end(), start, start + row);
  }
  return bytes;
}

bool WriteBytes(const std::string& file, const std::vector<unsigned char>& bytes,
                std::string& error) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands before the && so that the file is closed after a short write as well. Its result
  // matters because buffered bytes may reach the disk only now, and a full disk may show only
  // here.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) error = std::strerror(errno);
  return ok;
}

}  // namespace

std::string ProgramVersion() {
  return "Lumivane " LUMIVANE_VERSION;
}

std::string ImageDescription(const TImageInfo& info, int32_t width, int32_t height) {
  std::string text = ProgramVersion() + ": " + info.Scene + ", " + std::to_string(width) + " x " +
                     std::to_string(height) + ", " + std::to_string(info.Samples) + " samples in " +
                     Number(info.Seconds) + " s; photons " + std::to_string(info.GEmit) +
                     " global (" + std::to_string(info.GGather) + " per estimate), " +
                     std::to_string(info.CEmit) + " caustic (" + std::to_string(info.CGather) +
                     " per estimate); biases " + Number(info.SMBias) + " shadow map, " +
                     Number(info.FGBias) + " final gathering; scale " + Number(info.Scale);
  if (!info.Probe.empty()) text += "; light probe " + info.Probe;
  return text;
}

bool WriteShownImage(const std::string& file, TImageType type, int32_t width, int32_t height,
                     const std::vector<uint8_t>& rgb, const TImageInfo& info, std::string& error) {
  if (!SizeMatches(rgb.size(), width, height, error)) return false;
  OIIO::ImageSpec spec(width, height, 3, OIIO::TypeDesc::UINT8);
  std::vector<unsigned char> bytes;
  return Encode(type, spec, OIIO::TypeDesc::UINT8, rgb.data(), info, bytes, error) &&
         WriteBytes(file, bytes, error);
}

bool WriteLinearImage(const std::string& file, TImageType type, int32_t width, int32_t height,
                      const std::vector<float>& rgb, const TImageInfo& info, bool fullFloat,
                      std::string& error) {
  if (!SizeMatches(rgb.size(), width, height, error)) return false;
  if (type == TImageType::Pfm) return WriteBytes(file, EncodePfm(width, height, rgb), error);
  // Only .exr is stored in half floats, and only without fullFloat. The array handed to Encode
  // holds 32-bit floats in both cases.
  bool half = type == TImageType::Exr && !fullFloat;
  OIIO::ImageSpec spec(width, height, 3, half ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT);
  std::vector<unsigned char> bytes;
  return Encode(type, spec, OIIO::TypeDesc::FLOAT, rgb.data(), info, bytes, error) &&
         WriteBytes(file, bytes, error);
}
