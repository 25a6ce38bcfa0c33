#pragma once
// An image file as OpenImageIO's reader sees it: its spec, the reader's
// format name and the RGB channels as floats, row 0 at the top.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <memory>
#include <string>
#include <vector>

struct TReadImage {
  OIIO::ImageSpec Spec;
  std::string Format;
  std::vector<float> Pixels;
};

// Fails the test when the file cannot be read.
inline TReadImage ReadImage(const std::string& path) {
  TReadImage r;
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
  if (!in) {
    ADD_FAILURE() << path << ": " << OIIO::geterror();
    return r;
  }
  r.Spec = in->spec();
  r.Format = in->format_name();
  r.Pixels.resize(static_cast<size_t>(r.Spec.width) * r.Spec.height * 3);
  EXPECT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, r.Pixels.data()))
      << path << ": " << in->geterror();
  return r;
}
