/*
 * Runs texture loading end to end: the tests write small scenes and images into a temporary
 * folder, let BuildMesh or LoadMQO read them back, and compare texture slots, pixels, counters and
 * warning texts. Hand-built image bytes make the expected pixels traceable to the file. Slot i of
 * the mesh's Textures belongs to the i-th material string given to Document, and a texture that
 * could not be loaded keeps its slot with Width 0. Warnings gather in one fixture vector, so a
 * test that counts them per build has to clear it in between.
 */
#include "scene/texture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/mesh.h"
#include "scene/mqo.h"
#include "scene/windows_name.h"

namespace fs = std::filesystem;

namespace {

// "テクスチャ\表.bmp" in code page 932; the second byte of 表 is a backslash.
const char* const kShiftJisName =
    "\x83\x65\x83\x4e\x83\x58\x83\x60\x83\x83\x5c\x95\x5c\x2e\x62\x6d\x70";
// With kUtf8File, the UTF-8 spelling of the name above, split at its separator so that tests can
// join the parts with a slash or as a path.
const char* const kUtf8Folder = "テクスチャ";
const char* const kUtf8File = "表.bmp";

// A one-triangle Ver 1.1 document whose materials name the given textures.
std::string Document(const std::vector<std::string>& materials) {
  // The count in the material header comes from the vector, so it agrees with the lines written
  // below.
  std::string out = "Metasequoia Document\r\nFormat Text Ver 1.1\r\nMaterial " +
                    std::to_string(materials.size()) + " {\r\n";
  // Each string is pasted in as it is, quotes included, so one entry can carry tex, aplane and
  // bump together.
  for (const std::string& m : materials)
    out += "\t\"m\" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5) " + m + "\r\n";
  // The only face uses material 0; textures of the other materials are expected to load although
  // no face refers to them. The UVs span an area, which the tangent check on the bump map needs.
  out +=
      "}\r\nObject \"o\" {\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n\t}\r\n"
      "\tface 1 {\r\n\t\t3 V(0 1 2) M(0) UV(0 0 1 0 0 1)\r\n\t}\r\n}\r\nEof\r\n";
  return out;
}

// 2 x 2, uncompressed true colour, rows stored from the bottom: top row red,
// green; bottom row blue, (10, 20, 30).
std::string BottomUpTga() {
  // The 18-byte header starts as zeros. Width and height are 16-bit little-endian at offsets 12
  // and 14, so setting the low byte is enough for 2. Byte 17 stays zero, which places the origin
  // at the bottom left.
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = 2;
  out[14] = 2;
  out[16] = 24;
  // Pixels are stored blue, green, red: 30, 20, 10 is the colour (10, 20, 30), and the last six
  // bytes are the top row, red then green.
  const unsigned char bgr[] = {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0};
  out.append(reinterpret_cast<const char*>(bgr), sizeof bgr);
  return out;
}

// Highest byte first, as Photoshop files need: value 3 in 2 bytes gives 00 03. At most 4 bytes may
// be asked for, since a shift by 32 or more is undefined for uint32_t.
void AppendBig(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 255);
}

// Four bytes, lowest first: 54 gives 36 00 00 00.
void AppendLittle(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 255);
}

// 2 x 1 RGB Photoshop picture, raw planar channels: (200, 100, 50), (10, 20, 30).
std::string SmallPsd() {
  std::string out = "8BPS";
  AppendBig(out, 1, 2);
  out.append(6, '\0');
  AppendBig(out, 3, 2);  // channels
  AppendBig(out, 1, 4);  // height
  AppendBig(out, 2, 4);  // width
  AppendBig(out, 8, 2);  // depth
  AppendBig(out, 3, 2);  // RGB
  out.append(12, '\0');  // no colour table, resources or layers
  AppendBig(out, 0, 2);  // raw
  // One whole plane after another: reds 200, 10, then greens 100, 20, then blues 50, 30. Pixel 1
  // therefore reads (10, 20, 30).
  const unsigned char planes[] = {200, 10, 100, 20, 50, 30};
  out.append(reinterpret_cast<const char*>(planes), sizeof planes);
  return out;
}

// 1 x 1 uncompressed 32-bit DirectDraw surface holding (200, 100, 50).
std::string SmallDds() {
  std::string out = "DDS ";
  // The header has to come to the 124 bytes it declares: 28 here, 44 reserved, 32 of pixel format
  // and 20 of capabilities.
  for (uint32_t v : {124u, 0x100Fu, 1u, 1u, 4u, 0u, 0u}) AppendLittle(out, v);
  out.append(44, '\0');
  // The masks fix the channel order: the bytes 50, 100, 200, 255 read as the little-endian word
  // 0xFFC86432, whose red part under 0xFF0000 is 0xC8, or 200.
  for (uint32_t v : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u})
    AppendLittle(out, v);
  for (uint32_t v : {0x1000u, 0u, 0u, 0u, 0u}) AppendLittle(out, v);
  const unsigned char bgra[] = {50, 100, 200, 255};
  out.append(reinterpret_cast<const char*>(bgra), sizeof bgra);
  return out;
}

// Gives each test its own folder on disk, and gathers the warnings of its builds.
class TextureFiles : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests run in parallel processes don't overwrite
  // each other's files. Removing it first clears what an aborted run left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumivane_texture_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates missing parent folders and returns the full path. The stream is a temporary that
  // closes at the end of its statement, so the bytes are flushed before a caller reads the file.
  std::string Write(const fs::path& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream((dir_ / name), std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  // Returns void because ASSERT_TRUE needs it; a failed save ends this helper but not the test
  // that called it.
  void SaveImage(const fs::path& name, const QImage& image, const char* format) {
    fs::create_directories((dir_ / name).parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString((dir_ / name).string()), format)) << name;
  }

  // A failed build is reported with its error text, yet the mesh is still returned, so callers
  // assert the texture count or size before they index into it.
  TMesh Build(const std::string& scene, TMQOStats& stats) {
    TMesh mesh;
    std::string error;
    EXPECT_TRUE(BuildMesh(scene, 0.01f, mesh, error, warnings_, &stats)) << error;
    return mesh;
  }

  fs::path dir_;
  std::vector<std::string> warnings_;
};

// The default format has no alpha channel; pass one such as ARGB32 when the colour's alpha must
// survive.
QImage Filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

}  // namespace

TEST(TextureNames, AsWindowsWroteThem) {
  struct Case {
    std::string written;
    std::string relative;
  };
  // Relative names keep their folders, with forward slashes; names with a drive, a share or a root
  // shrink to the last component. The Shift-JIS case must be converted before it is split, or the
  // backslash byte inside 表 would be taken for a separator.
  const Case cases[] = {
      {"Textures\\Wood.JPG", "Textures/Wood.JPG"},
      {"..\\shared\\wood.bmp", "../shared/wood.bmp"},
      {"C:\\Users\\me\\Desktop\\wood.bmp", "wood.bmp"},
      {"d:wood.bmp", "wood.bmp"},
      {"\\\\server\\share\\wood.png", "wood.png"},
      {"/home/me/wood.png", "wood.png"},
      {kShiftJisName, std::string(kUtf8Folder) + "/" + kUtf8File},
      {"テクスチャ\\表.bmp", std::string(kUtf8Folder) + "/" + kUtf8File},
  };
  for (const Case& c : cases) EXPECT_EQ(TextureRelativeName(c.written), c.relative) << c.written;

  EXPECT_TRUE(IsUtf8("plain"));
  EXPECT_TRUE(IsUtf8("表 \xF0\x9F\x99\x82"));
  // In order: an overlong slash, a surrogate, a sequence cut short, a stray continuation byte, and
  // a code point just above U+10FFFF.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE3\x81", "\x95\x5C", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(IsUtf8(bad)) << bad;
  // Neither UTF-8 nor code page 932: kept as it is.
  EXPECT_EQ(WindowsNameToUtf8("\x85\x40"), "\x85\x40");
}

TEST_F(TextureFiles, NamesFoundIgnoringCaseAndShiftJis) {
  SaveImage("textures/wood.jpg", Filled(2, 2, QColor(200, 100, 50)), "JPG");
  SaveImage(fs::path(kUtf8Folder) / kUtf8File, Filled(1, 1, QColor(0, 255, 0)), "BMP");
  SaveImage("base.bmp", Filled(1, 1, QColor(0, 0, 255)), "BMP");
  // The third name loses its drive and folder, leaving BASE.bmp to be matched with base.bmp beside
  // the scene.
  std::string scene = Write("scene.mqo", Document({
                                             "tex(\"Textures\\WOOD.JPG\")",
                                             std::string("tex(\"") + kShiftJisName + "\")",
                                             "tex(\"C:\\Documents\\BASE.bmp\")",
                                             "tex(\"textures\\gone.png\")",
                                         }));
  TMQOStats stats;
  TMesh mesh = Build(scene, stats);
  ASSERT_EQ(mesh.TextureCount, 4);
  // The reported name has the spelling found on disk, not the one in the material.
  EXPECT_EQ(mesh.TextureNames[0], (dir_ / "textures" / "wood.jpg").string());
  EXPECT_EQ(mesh.Textures[0].Width, 2);
  // JPEG is lossy, hence the tolerance of 3 steps; the .bmp pixels are compared exactly.
  EXPECT_NEAR(mesh.Textures[0].Pixels[1][1].R, 200 / 255.0f, 3 / 255.0f);
  EXPECT_EQ(mesh.TextureNames[1], (dir_ / kUtf8Folder / kUtf8File).string());
  EXPECT_EQ(mesh.Textures[1].Pixels[0][0].G, 1.0f);
  EXPECT_EQ(mesh.TextureNames[2], (dir_ / "base.bmp").string());
  EXPECT_EQ(mesh.Textures[2].Pixels[0][0].B, 1.0f);
  EXPECT_EQ(mesh.Textures[3].Width, 0);
  EXPECT_EQ(stats.TexturesNotFound, 1);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], (dir_ / "textures/gone.png").string() +
                              ": texture not found; the surface stays untextured");
}

TEST_F(TextureFiles, PngTgaAndOtherFormatsForEveryImageKind) {
  QImage rgba = Filled(2, 1, QColor(200, 100, 50, 128), QImage::Format_ARGB32);
  // White with zero alpha: multiplied by alpha it would read 0, so the 1.0 expected below shows
  // that colours stay as stored.
  rgba.setPixelColor(1, 0, QColor(255, 255, 255, 0));
  SaveImage("rgba.png", rgba, "PNG");
  SaveImage("grey.png", Filled(1, 1, QColor(51, 51, 51), QImage::Format_Grayscale8), "PNG");
  Write("bottom_up.tga", BottomUpTga());
  // A correct PNG signature with no valid chunks after it, so the file is found but cannot be
  // decoded.
  Write("broken.png", "\x89PNG\r\n\x1a\n not really");
  Write("picture.gif", "GIF89a");
  Write("picture.psd", SmallPsd());
  Write("picture.dds", SmallDds());
  std::string scene =
      Write("scene.mqo",
            Document({"tex(\"rgba.png\") aplane(\"bottom_up.tga\") bump(\"grey.png\")",
                      "tex(\"BOTTOM_UP.TGA\")", "tex(\"broken.png\")", "tex(\"picture.gif\")",
                      "tex(\"picture.psd\") bump(\"picture.dds\")"}));
  TMQOStats stats;
  TMesh mesh = Build(scene, stats);
  ASSERT_EQ(mesh.TextureCount, 5);
  // Colours as stored, not multiplied by alpha; channel / 255 as for .bmp.
  const THDRImage& png = mesh.Textures[0];
  ASSERT_EQ(png.Width, 2) << (warnings_.empty() ? "" : warnings_[0]);
  EXPECT_EQ(png.Pixels[0][0].R, 200 / 255.0f);
  EXPECT_EQ(png.Pixels[0][0].G, 100 / 255.0f);
  EXPECT_EQ(png.Pixels[0][0].B, 50 / 255.0f);
  EXPECT_EQ(png.Pixels[1][0].G, 1.0f);
  // Row 0 at the top although the file stores the bottom row first.
  for (const THDRImage* tga : {&mesh.AlphaTextures[0], &mesh.Textures[1]}) {
    ASSERT_EQ(tga->Height, 2);
    EXPECT_EQ(tga->Pixels[0][0].R, 1.0f);
    EXPECT_EQ(tga->Pixels[1][0].G, 1.0f);
    EXPECT_EQ(tga->Pixels[0][1].B, 1.0f);
    EXPECT_EQ(tga->Pixels[1][1].G, 20 / 255.0f);
  }
  const THDRImage& grey = mesh.BumpTextures[0];
  ASSERT_EQ(grey.Width, 1);
  // 51 / 255 is 0.2, and a grey value fills all the channels.
  EXPECT_EQ(grey.Pixels[0][0].R, 0.2f);
  EXPECT_EQ(grey.Pixels[0][0].B, 0.2f);
  // The bump map gives the polygon its tangents.
  EXPECT_NE(mesh.Polygons[0].FaceTangent.X + mesh.Polygons[0].FaceTangent.Y, 0.0f);

  const THDRImage& psd = mesh.Textures[4];
  ASSERT_EQ(psd.Width, 2);
  EXPECT_EQ(psd.Pixels[0][0].G, 100 / 255.0f);
  EXPECT_EQ(psd.Pixels[1][0].B, 30 / 255.0f);
  // Bump maps are numbered by themselves, not by material: the one of material 4 is the second
  // bump map and sits at index 1.
  const THDRImage& dds = mesh.BumpTextures[1];
  ASSERT_EQ(dds.Width, 1);
  EXPECT_EQ(dds.Pixels[0][0].R, 200 / 255.0f);
  EXPECT_EQ(dds.Pixels[0][0].B, 50 / 255.0f);

  EXPECT_EQ(mesh.Textures[2].Width, 0);
  EXPECT_EQ(mesh.Textures[3].Width, 0);
  // The counter covers missing files only; the broken and the unsupported image exist and give
  // warnings instead.
  EXPECT_EQ(stats.TexturesNotFound, 0);
  ASSERT_EQ(warnings_.size(), 2u);
  // Only the start is compared, leaving the rest of the message free.
  EXPECT_EQ(warnings_[0].rfind((dir_ / "broken.png").string() + ": cannot read the png image", 0),
            0u)
      << warnings_[0];
  EXPECT_EQ(warnings_[1], (dir_ / "picture.gif").string() +
                              ": texture not loaded (only .bmp, .jpg, .png, .tga, .tif, .psd and "
                              ".dds images are read); the surface stays untextured");
}

namespace {

// Writes a zip archive of the given entries with libzip, uncompressed.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  int code = 0;
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : files) {
    // The final 0 leaves the buffer with the caller. libzip reads it during zip_close, so the
    // entries must stay alive until then.
    zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0);
    // Storing without compression keeps the contents literal in the archive, which the CRC test
    // relies on to find and alter a byte.
    ASSERT_EQ(zip_set_file_compression(z, index, ZIP_CM_STORE, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(TextureFiles, ArchivesOpenLikeDocumentsWithTheirTexturesInside) {
  SaveImage("inside.bmp", Filled(1, 1, QColor(255, 0, 0)), "BMP");
  SaveImage("outside.bmp", Filled(1, 1, QColor(0, 0, 255)), "BMP");
  std::string inside = ReadAll(dir_ / "inside.bmp");
  // With the loose file gone, the archive entry is the only source for this texture.
  fs::remove(dir_ / "inside.bmp");
  std::string document =
      Document({"tex(\"Textures\\INSIDE.bmp\")", "tex(\"outside.bmp\")", "tex(\"nowhere.bmp\")",
                std::string("tex(\"") + kShiftJisName + "\")"});
  // Entry names as Metasequoia writes them on Japanese systems: code page 932.
  WriteZip(dir_ / "car.mqoz", {{"car.mqo", document},
                               {"textures/inside.bmp", inside},
                               {kShiftJisName, inside},
                               {"readme.mqo", "not the document"}});
  TMQOStats stats;
  TMesh mesh = Build((dir_ / "car.mqoz").string(), stats);
  // The document named like the archive was chosen; readme.mqo holds no scene.
  EXPECT_EQ(mesh.PolygonCount, 1);
  EXPECT_EQ(stats.Version, "1.1");
  ASSERT_EQ(mesh.TextureCount, 4);
  // A texture from inside is named by the archive path, a slash and the entry name in UTF-8.
  // outside.bmp is found in the folder that holds the archive.
  EXPECT_EQ(mesh.TextureNames[0], (dir_ / "car.mqoz").string() + "/textures/inside.bmp");
  EXPECT_EQ(mesh.TextureNames[3],
            (dir_ / "car.mqoz").string() + "/" + kUtf8Folder + "/" + kUtf8File);
  EXPECT_EQ(mesh.Textures[3].Pixels[0][0].R, 1.0f);
  EXPECT_EQ(mesh.Textures[0].Pixels[0][0].R, 1.0f);
  EXPECT_EQ(mesh.TextureNames[1], (dir_ / "outside.bmp").string());
  EXPECT_EQ(mesh.Textures[1].Pixels[0][0].B, 1.0f);
  EXPECT_EQ(stats.TexturesNotFound, 1);

  // Errors in the document name the archive and the entry.
  WriteZip(dir_ / "bad.mqoz", {{"scene/only.mqo", "Metasequoia Document\nFormat Text Ver 1.1\n"}});
  TMesh bad;
  std::string error;
  EXPECT_FALSE(BuildMesh((dir_ / "bad.mqoz").string(), 0.01f, bad, error, warnings_));
  EXPECT_EQ(error, (dir_ / "bad.mqoz").string() +
                       ": scene/only.mqo:3: unexpected end of file (no \"Eof\" line)");
}

TEST_F(TextureFiles, BrokenArchivesAreRefused) {
  Write("text.mqoz", "Metasequoia Document\nFormat Text Ver 1.1\nEof\n");
  WriteZip(dir_ / "empty.mqoz", {{"picture.bmp", "BM"}});
  WriteZip(dir_ / "two.mqoz", {{"a.mqo", "x"}, {"b.mqo", "y"}});
  WriteZip(dir_ / "crc.mqoz", {{"crc.mqo", std::string(200, 'M')}});
  std::string damaged = ReadAll(dir_ / "crc.mqoz");
  // The entry name is in lower case, so the first run of capital Ms is the data. Changing one byte
  // keeps all sizes and offsets valid and leaves only the checksum wrong.
  damaged[damaged.find(std::string(5, 'M'))] = 'N';
  Write("crc.mqoz", damaged);
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"text.mqoz", ": cannot open the archive: Not a zip archive"},
      {"empty.mqoz", ": the archive holds no .mqo document"},
      {"two.mqoz", ": the archive holds 2 documents and none is named like it: a.mqo b.mqo"},
      {"missing.mqoz", ": cannot open the archive: No such file"},
      {"crc.mqoz", ": crc.mqo: the archive entry is damaged: CRC error"},
  };
  for (const Case& c : cases) {
    TMQOFile file;
    std::string error;
    std::string path = (dir_ / c.file).string();
    EXPECT_FALSE(LoadMQO(path, file, error)) << c.file;
    EXPECT_EQ(error.rfind(path + c.message, 0), 0u) << error;
  }
}

// A bitmap header: 24-bit uncompressed rows of the given size, and as many
// pixel bytes after it as given.
std::string BmpHeader(int32_t width, int32_t height, size_t pixelBytes) {
  std::string out = "BM";
  // The size field is the true file size, 14 + 40 header bytes plus the pixels; only width and
  // height can claim too much.
  AppendLittle(out, static_cast<uint32_t>(54 + pixelBytes));
  AppendLittle(out, 0);
  AppendLittle(out, 54);
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    AppendLittle(out, v);
  // The explicit length is needed because the literal contains zero bytes.
  out += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
  out.append(24, '\0');                       // uncompressed, no palette
  out.append(pixelBytes, '\x7f');
  return out;
}

// Images whose declared size the file cannot hold, or larger than the
// largest texture the device takes, are refused from their headers with a
// warning that names the file and the size; the surface stays untextured.
TEST_F(TextureFiles, OversizedImagesAreRefusedBeforeDecoding) {
  Write("wide.bmp", BmpHeader(30000000, 1, 4));  // 58 bytes
  std::string tga(18, '\0');
  // 1000 is 0x3E8, stored as E8 03 in both size fields.
  tga[2] = 2, tga[12] = static_cast<char>(0xe8), tga[13] = 3, tga[14] = static_cast<char>(0xe8),
  tga[15] = 3, tga[16] = 24;  // 1000 x 1000, uncompressed, with 10 bytes of pixels
  Write("short.tga", tga + std::string(10, '\0'));
  // Sizes whose product passes 64 bits (a fuzzing finding).
  Write("huge.bmp", BmpHeader(INT32_MAX, INT32_MAX, 4));
  // A row takes 8 * 3 = 24 bytes, already a multiple of four, so two rows fill 48 without padding.
  Write("fine.bmp", BmpHeader(8, 2, 48));
  std::string scene = Write("scene.mqo", Document({"tex(\"wide.bmp\")", "tex(\"short.tga\")",
                                                   "tex(\"huge.bmp\")", "tex(\"fine.bmp\")"}));
  struct Case {
    int32_t largest;
    std::vector<std::string> refusals;
  } cases[] = {
      {16384,
       {"wide.bmp: the image declares 30000000 x 1 pixels, more than its 58 bytes hold",
        "short.tga: the image declares 1000 x 1000 pixels, more than its 28 bytes hold",
        "huge.bmp: the image declares 2147483647 x 2147483647 pixels, more than its 58 bytes "
        "hold"}},
      // A device whose largest texture has 4 texels on a side.
      {4,
       {"wide.bmp: the image declares 30000000 x 1 pixels, more than its 58 bytes hold",
        "short.tga: the image declares 1000 x 1000 pixels, more than its 28 bytes hold",
        "huge.bmp: the image declares 2147483647 x 2147483647 pixels, more than its 58 bytes "
        "hold",
        "fine.bmp: the image declares 8 x 2 pixels, more than 4 on a side"}},
  };
  for (const Case& c : cases) {
    // The same scene is built once per limit, and the count below is for one build.
    warnings_.clear();
    TMesh mesh;
    std::string error;
    ASSERT_TRUE(BuildMesh(scene, 0.01f, mesh, error, warnings_, nullptr, c.largest)) << error;
    ASSERT_EQ(warnings_.size(), c.refusals.size());
    for (size_t i = 0; i < c.refusals.size(); ++i) {
      EXPECT_EQ(warnings_[i], (dir_ / c.refusals[i]).string() + "; the surface stays untextured");
      EXPECT_EQ(mesh.Textures[i].Width, 0);
    }
    // fine.bmp loads at 8 wide under the limit of 16384 and is refused under the limit of 4.
    EXPECT_EQ(mesh.Textures[3].Width, c.largest > 8 ? 8 : 0);
  }
}

// A file that several materials (and an alpha plane) name is decoded once:
// their slots share its pixels.
TEST_F(TextureFiles, AFileNamedByManyMaterialsIsDecodedOnce) {
  SaveImage("shared.bmp", Filled(3, 2, QColor(0, 255, 0)), "BMP");
  // Same pixels in a different file: sharing goes by file, not by content.
  SaveImage("other.bmp", Filled(3, 2, QColor(0, 255, 0)), "BMP");
  std::string scene = Write(
      "scene.mqo", Document({"tex(\"shared.bmp\")", "tex(\"SHARED.BMP\") aplane(\"shared.bmp\")",
                             "tex(\"other.bmp\")"}));
  TMQOStats stats;
  TMesh mesh = Build(scene, stats);
  ASSERT_EQ(mesh.TextureCount, 3);
  // Without this, the pointer comparisons below would also hold for slots that are all null.
  ASSERT_TRUE(mesh.Textures[0].Pixels.Data);
  EXPECT_EQ(mesh.Textures[0].Pixels.Data, mesh.Textures[1].Pixels.Data);
  EXPECT_EQ(mesh.Textures[0].Pixels.Data, mesh.AlphaTextures[0].Pixels.Data);
  EXPECT_NE(mesh.Textures[0].Pixels.Data, mesh.Textures[2].Pixels.Data);
  EXPECT_EQ(mesh.Textures[1].Pixels[2][1].G, 1.0f);
}
