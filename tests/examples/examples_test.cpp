/*
 * Checks the example scenes and the sky probe from several sides. One test regenerates the files
 * into a temporary directory and compares them with the committed ones; the geometry, material and
 * brightness tests then work on the scenes in memory, and so speak for the committed files only as
 * long as that first test passes. Small helpers turn an object's vertices and faces into triangles
 * in scene coordinates, which the geometry tests share. Further on, the text is matched against a
 * strict line grammar, the loader's mesh is compared with the scene definitions, and the probe is
 * decoded independently and held against the sky function, the angular map and the image reader.
 */
#include "example_scenes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <unistd.h>

#include "math/bbox.h"
#include "math/constants.h"
#include "scene/image.h"
#include "scene/material.h"
#include "scene/mesh.h"

namespace {

namespace fs = std::filesystem;

// The committed files in the source tree, which the tests only read; generated files go to a
// TempDir.
const fs::path kExamples = fs::path(LUMIVANE_SOURCE_DIR) / "examples";

// Binary mode keeps line endings as they are, so a comparison sees the real bytes. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The process id keeps test programs running at the same time apart. Within one process the path
// is the same for every instance, so two must not be alive together: the first to be destroyed
// would delete the other's files.
struct TempDir {
  fs::path Path = fs::temp_directory_path() / ("lumivane-examples-" + std::to_string(getpid()));
  TempDir() { fs::create_directories(Path); }
  ~TempDir() { fs::remove_all(Path); }
};

// JPEG bytes depend on the encoder's version; compare what they decode to.
void ExpectSameJpeg(const fs::path& generated, const fs::path& committed) {
  QImage a(QString::fromStdString(generated.string()));
  QImage b(QString::fromStdString(committed.string()));
  // The ASSERTs here end only this helper, not the test that called it, so the remaining files are
  // still compared.
  ASSERT_FALSE(a.isNull());
  // A committed file that does not decode has size 0 x 0 and fails here, before any pixel of it is
  // read.
  ASSERT_EQ(a.size(), b.size()) << committed;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // Keeps the largest difference in any single channel of any pixel, so one bad spot cannot be
      // averaged away by a good rest.
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  EXPECT_LE(worst, 4) << committed;
}

TEST(Examples, CommittedFilesAreUpToDate) {
  TempDir dir;
  // The returned names are relative to the directory passed in, so the same name finds the file in
  // both trees.
  std::vector<std::string> files = WriteExamples(dir.Path);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const fs::path committed = kExamples / file;
    ASSERT_TRUE(fs::exists(committed)) << file << " is missing; run make_examples";
    // Only .jpg files get the tolerant comparison; anything else, .bmp and .hdr included, must
    // match byte for byte.
    if (committed.extension() == ".jpg")
      ExpectSameJpeg(dir.Path / file, committed);
    else
      EXPECT_TRUE(ReadBytes(dir.Path / file) == ReadBytes(committed))
          << file << " differs from what make_examples writes";
  }
}

// ---------------------------------------------------------------------------
// Geometry as the loader sees it: scene coordinates, normal Edge1 x Edge2.

struct Triangle {
  // Corners in the face's own order, which decides the side the normal points to.
  TVector P[3];
  TVector Normal;  // unit
  TVector Centroid;
};

// The winding gives the normal: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping the
// last two gives (0,0,-1). The unit normal needs a triangle with some area, which
// EveryFaceIsAProperTriangle checks separately. A vertex index out of range throws through at().
Triangle SceneTriangle(const TExampleObject& object, const TExampleFace& face) {
  Triangle t;
  for (int k = 0; k < 3; ++k) t.P[k] = MqoToScene(object.Vertices.at(face.Verts[k]));
  t.Normal = VecNormalize(VecCross(VecSub(t.P[1], t.P[0]), VecSub(t.P[2], t.P[0])));
  t.Centroid = VecScale(VecAdd(VecAdd(t.P[0], t.P[1]), t.P[2]), 1.0f / 3.0f);
  return t;
}

// Keeps the order of the object's faces.
std::vector<Triangle> Triangles(const TExampleObject& object) {
  std::vector<Triangle> triangles;
  for (const TExampleFace& face : object.Faces) triangles.push_back(SceneTriangle(object, face));
  return triangles;
}

// True when p lies on the side the normal points to. A floor at y = -1 with normal (0,1,0) faces
// the origin, as the dot product is 1. A point in the triangle's own plane gives 0 and does not
// count as faced.
bool FacesPoint(const Triangle& t, TVector p) {
  return VecDot(t.Normal, VecSub(p, t.Centroid)) > 0;
}

// Box in scene coordinates over the whole vertex list, whether or not a face uses the vertex.
TBBox Bounds(const TExampleObject& object) {
  TBBox box = BBoxEmpty();
  for (TVector v : object.Vertices) BBoxExtend(box, MqoToScene(v));
  return box;
}

// An inward-facing object is what makes a scene a room; the light count and the containment check
// depend on it.
bool HasRoom(const TExampleScene& scene) {
  for (const TExampleObject& o : scene.Objects)
    if (o.Facing == TFacing::Inward) return true;
  return false;
}

TEST(Examples, EveryFaceIsAProperTriangle) {
  for (const TExampleScene& scene : ExampleScenes())
    for (const TExampleObject& object : scene.Objects) {
      ASSERT_FALSE(object.Faces.empty()) << scene.Path << " " << object.Name;
      for (const TExampleFace& face : object.Faces) {
        for (int v : face.Verts) {
          // The index ranges are ASSERTed because the code below uses the index with an unchecked
          // []; going on after a failure would read out of bounds.
          ASSERT_GE(v, 0);
          ASSERT_LT(v, static_cast<int>(object.Vertices.size())) << scene.Path;
        }
        ASSERT_GE(face.Material, 0);
        ASSERT_LT(face.Material, static_cast<int>(scene.Materials.size())) << scene.Path;
        TVector p[3];
        for (int k = 0; k < 3; ++k) p[k] = MqoToScene(object.Vertices[face.Verts[k]]);
        // The length of the cross product is twice the area, so 1e-6 asks for an area above 5e-7
        // in scene units.
        EXPECT_GT(VecLength(VecCross(VecSub(p[1], p[0]), VecSub(p[2], p[0]))), 1e-6f)
            << scene.Path << " " << object.Name << ": degenerate triangle";
      }
    }
}

TEST(Examples, WallsFaceIntoTheRoomAndTowardTheCamera) {
  for (const TExampleScene& scene : ExampleScenes())
    for (const TExampleObject& object : scene.Objects) {
      if (object.Facing != TFacing::Inward) continue;
      // Rounded normals, collected in a set: the triangles that make up one flat wall fall
      // together into one entry.
      std::set<std::tuple<int, int, int>> sides;
      for (const Triangle& t : Triangles(object)) {
        // The origin is the middle of the room, so a wall with reversed winding fails here. The
        // camera is tested as well, because a wall can face the middle and still turn its back on
        // a viewpoint elsewhere.
        EXPECT_TRUE(FacesPoint(t, VecSet(0, 0, 0))) << scene.Path << " " << object.Name;
        EXPECT_TRUE(FacesPoint(t, kExampleCamera)) << scene.Path << " " << object.Name;
        // Nothing closes the side toward the camera.
        EXPECT_GT(t.Centroid.Z, -kRoomHalfSize + 0.1f) << scene.Path;
        sides.insert({std::lround(t.Normal.X), std::lround(t.Normal.Y), std::lround(t.Normal.Z)});
      }
      // In order: floor, ceiling, back wall, left wall and right wall, by the way their normals
      // point. (0, 0, 1) is missing since it would belong to a wall on the camera's side.
      std::set<std::tuple<int, int, int>> five = {
          {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
      EXPECT_EQ(sides, five) << scene.Path;
    }
}

TEST(Examples, LightsHangUnderTheCeilingFacingDown) {
  for (const TExampleScene& scene : ExampleScenes()) {
    int lights = 0;
    for (const TExampleObject& object : scene.Objects) {
      if (object.Facing != TFacing::Down) continue;
      ++lights;
      for (const Triangle& t : Triangles(object)) {
        // Allows for rounding only: a unit normal with Y below -0.999 is within about 2.6 degrees
        // of straight down.
        EXPECT_LT(t.Normal.Y, -0.999f) << scene.Path;
        for (TVector p : t.P) {
          // Strictly below the ceiling, so that the two surfaces never share a plane, yet less
          // than 0.05 away from it.
          EXPECT_LT(p.Y, kRoomHalfSize) << scene.Path;
          EXPECT_GT(p.Y, kRoomHalfSize - 0.05f) << scene.Path;
        }
      }
    }
    // One light per room, and none in a scene without a room.
    EXPECT_EQ(lights, HasRoom(scene) ? 1 : 0) << scene.Path;
  }
}

TEST(Examples, GroundFacesUpTowardTheCamera) {
  int grounds = 0;
  for (const TExampleScene& scene : ExampleScenes())
    for (const TExampleObject& object : scene.Objects) {
      if (object.Facing != TFacing::Up) continue;
      ++grounds;
      for (const Triangle& t : Triangles(object)) {
        EXPECT_GT(t.Normal.Y, 0.999f) << scene.Path;
        EXPECT_TRUE(FacesPoint(t, kExampleCamera)) << scene.Path;
      }
    }
  // Counted over all scenes together, so a second scene with a ground needs this number changed.
  EXPECT_EQ(grounds, 1);
}

// Closed: every edge is walked once in each direction, which also makes the
// winding consistent over the whole surface; then every face must point away
// from the centre (all solids are convex).
TEST(Examples, SolidsAreClosedAndFaceOutward) {
  for (const TExampleScene& scene : ExampleScenes())
    for (const TExampleObject& object : scene.Objects) {
      if (object.Facing != TFacing::Outward) continue;
      // Keyed by (from, to), so the two directions of an edge are separate entries.
      std::map<std::pair<int, int>, int> edges;
      // The modulo closes the loop: face (4, 5, 6) adds 4-5, 5-6 and 6-4. Edges are matched by
      // vertex index, not by position, so corners that coincide but have separate indices would
      // count as open edges.
      for (const TExampleFace& f : object.Faces)
        for (int k = 0; k < 3; ++k) ++edges[{f.Verts[k], f.Verts[(k + 1) % 3]}];
      for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << scene.Path << " " << object.Name;
        // The neighbouring face must walk the same edge backwards. Two neighbours with opposite
        // windings would both walk it forwards, giving a count of 2 and no reverse.
        auto reverse = edges.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != edges.end() && reverse->second == 1)
            << scene.Path << " " << object.Name << ": open edge";
      }
      // The mean of the vertices lies inside a convex solid, so an outward normal has a positive
      // dot product with the way from there to the face. A concave solid could fail this although
      // its winding is right.
      TVector centre = VecSet(0, 0, 0);
      for (TVector v : object.Vertices)
        centre = VecAdd(centre, VecScale(MqoToScene(v), 1.0f / object.Vertices.size()));
      for (const Triangle& t : Triangles(object))
        EXPECT_GT(VecDot(t.Normal, VecSub(t.Centroid, centre)), 0)
            << scene.Path << " " << object.Name;
    }
}

// The view is a square pyramid, so the half-width at depth d.Z is d.Z * tanHalf: with a 90 degree
// field, a point at depth 4 is inside for |X| and |Y| below 4. Points behind the camera, or no
// more than one unit in front of it, are refused.
bool InsideView(TVector p) {
  const float tanHalf = std::tan(kExampleFovDegrees / 2 * kPiF / 180);
  TVector d = VecSub(p, kExampleCamera);  // the camera looks along +z
  return d.Z > 1 && std::fabs(d.X) < d.Z * tanHalf && std::fabs(d.Y) < d.Z * tanHalf;
}

TEST(Examples, SolidsStandApartInsideTheRoomAndTheView) {
  for (const TExampleScene& scene : ExampleScenes()) {
    std::vector<TBBox> boxes;
    for (const TExampleObject& object : scene.Objects) {
      if (object.Facing != TFacing::Outward) continue;
      TBBox b = Bounds(object);
      // The pyramid is convex, so a solid whose vertices are all inside it is inside as a whole.
      for (TVector v : object.Vertices)
        EXPECT_TRUE(InsideView(MqoToScene(v))) << scene.Path << " " << object.Name;
      if (HasRoom(scene)) {
        // The small slack lets a solid stand exactly on the floor despite rounding. The top gets a
        // stricter limit, 0.1 lower, which keeps it clear of the light hanging within 0.05 of the
        // ceiling.
        const float s = kRoomHalfSize + 1e-4f;
        EXPECT_TRUE(b.Min.X > -s && b.Min.Y > -s && b.Min.Z > -s && b.Max.X < s &&
                    b.Max.Y < s - 0.1f && b.Max.Z < s)
            << scene.Path << " " << object.Name << " leaves the room";
      }
      // Two boxes are apart when they are separated along X or along Z. Height is left out on
      // purpose of the test's condition, so one solid stacked on another counts as an overlap.
      // Comparing only with earlier boxes covers each pair once.
      for (const TBBox& other : boxes)
        EXPECT_TRUE(b.Min.X > other.Max.X || b.Max.X < other.Min.X || b.Min.Z > other.Max.Z ||
                    b.Max.Z < other.Min.Z)
            << scene.Path << " " << object.Name << " overlaps another object";
      boxes.push_back(b);
    }
    EXPECT_GE(boxes.size(), 2u) << scene.Path;
  }
}

// ---------------------------------------------------------------------------
// Materials, classified the way the loader maps them.

using Kind = uint8_t;

// The order of the tests matters: transparency wins over emission, and emission over the specular
// value. With Spc 0.5, Power 100 gives mkCoated and Power 50 gives mkGlossyCoated, as the limit
// itself is on the glossy side; with Spc 1 the same powers give mkMirror and mkGlossy.
// LoaderReadsEveryExampleAsWritten compares the result with the loader's, so a change to the
// loader's mapping has to be made here too.
Kind KindOf(const TExampleMaterial& m) {
  if (m.Col[3] != 1) return mkGlass;
  if (m.Emi == 1) return mkEmitter;
  if (m.Spc == 0) return mkDiffuse;
  if (m.Spc > 0 && m.Spc < 1) return m.Power > 50 ? mkCoated : mkGlossyCoated;
  return m.Power > 50 ? mkMirror : mkGlossy;
}

// The scenes are built once and kept in a static, so the returned reference stays valid for the
// rest of the run. An unknown path throws, which fails the calling test.
const TExampleScene& SceneNamed(const std::string& path) {
  static const std::vector<TExampleScene> scenes = ExampleScenes();
  for (const TExampleScene& s : scenes)
    if (s.Path == path) return s;
  throw std::runtime_error("no example " + path);
}

// Goes by the faces, not by the material list, so a material that nothing uses adds no kind.
std::set<Kind> UsedKinds(const TExampleScene& scene) {
  std::set<Kind> kinds;
  for (const TExampleObject& o : scene.Objects)
    for (const TExampleFace& f : o.Faces) kinds.insert(KindOf(scene.Materials[f.Material]));
  return kinds;
}

TEST(Examples, MaterialsAreTheIntendedKinds) {
  EXPECT_EQ(UsedKinds(SceneNamed("cornell-box/cornell-box.mqo")),
            (std::set<Kind>{mkDiffuse, mkMirror, mkGlass, mkCoated, mkEmitter, mkGlossy}));
  EXPECT_EQ(UsedKinds(SceneNamed("cornell-diffuse/cornell-diffuse.mqo")),
            (std::set<Kind>{mkDiffuse, mkEmitter}));
  EXPECT_EQ(UsedKinds(SceneNamed("light-probe/light-probe.mqo")).count(mkEmitter), 0u);
  for (const TExampleScene& scene : ExampleScenes()) {
    // The opposite direction: a material that no face refers to is reported by name.
    std::vector<bool> used(scene.Materials.size());
    for (const TExampleObject& o : scene.Objects)
      for (const TExampleFace& f : o.Faces) used[f.Material] = true;
    for (size_t m = 0; m < used.size(); ++m)
      EXPECT_TRUE(used[m]) << scene.Path << ": material " << scene.Materials[m].Name << " unused";
  }
}

TEST(Examples, TexturedSceneUsesItsImagesWithTextureCoordinates) {
  const TExampleScene& scene = SceneNamed("textured/textured.mqo");
  TempDir dir;
  std::vector<std::string> files = WriteExamples(dir.Path);
  std::set<std::string> images;
  for (const TExampleMaterial& m : scene.Materials)
    for (const std::string& name : {m.Tex, m.Bump})
      if (!name.empty()) {
        // The extension, tagged when the image serves as a bump map. As this is a set, several
        // textures of one format leave a single entry.
        images.insert(fs::path(name).extension().string() + (name == m.Bump ? " bump" : ""));
        EXPECT_NE(std::find(files.begin(), files.end(), "textured/" + name), files.end()) << name;
        EXPECT_FALSE(
            QImage(QString::fromStdString((dir.Path / "textured" / name).string())).isNull())
            << name;
      }
  // Exact equality: the scene has to cover a .bmp texture, a .jpg texture and a .bmp bump map, and
  // a further combination would fail too.
  EXPECT_EQ(images, (std::set<std::string>{".bmp", ".jpg", ".bmp bump"}));
  for (const TExampleObject& o : scene.Objects)
    for (const TExampleFace& f : o.Faces) {
      const TExampleMaterial& m = scene.Materials[f.Material];
      // Checked both ways: a face with an image needs coordinates, and a face without one must not
      // carry them.
      EXPECT_EQ(f.HasUV, !m.Tex.empty() || !m.Bump.empty()) << o.Name;
    }
}

// Direct radiance of the white floor under the light, from the emitter's
// radiance 256 * col * dif / pi integrated over its triangles. Bounced light
// adds a fraction of it; together they should sit near 0.5.
TEST(Examples, FloorUnderTheLightIsNotBlownOut) {
  for (const char* path : {"cornell-box/cornell-box.mqo", "cornell-diffuse/cornell-diffuse.mqo"}) {
    const TExampleScene& scene = SceneNamed(path);
    // The point in the middle of the floor and the floor's normal. Solids that might stand in the
    // light's way are not considered.
    const TVector x = VecSet(0, -kRoomHalfSize, 0), up = VecSet(0, 1, 0);
    double irradiance = 0;
    for (const TExampleObject& o : scene.Objects)
      for (const TExampleFace& f : o.Faces) {
        const TExampleMaterial& m = scene.Materials[f.Material];
        if (KindOf(m) != mkEmitter) continue;
        // Uses the green channel alone.
        const double radiance = 256.0 * m.Col[1] * m.Dif / kPi;
        Triangle t = SceneTriangle(o, f);
        const int n = 64;
        // The split has n(n+1)/2 upright and n(n-1)/2 inverted pieces, 2080 + 2016 = 4096 for n =
        // 64. That is n * n pieces of equal size, hence area / (n * n) for each sample below.
        const double area = VecLength(VecCross(VecSub(t.P[1], t.P[0]), VecSub(t.P[2], t.P[0]))) / 2;
        // Midpoint rule over the n^2 small triangles of a regular split: the
        // upright ones (offset 1/3) and the inverted ones (offset 2/3).
        for (float offset : {1.0f / 3, 2.0f / 3})
          for (int i = 0; i < n; ++i)
            for (int j = 0; i + j + (offset > 0.5f) < n; ++j) {
              // a and b are the steps along the two edges from P[0], at the centroid of the small
              // triangle: with i = j = 0 the upright one gives a = b = 1 / (3n).
              float a = (i + offset) / n, b = (j + offset) / n;
              TVector p = VecAdd(t.P[0], VecAdd(VecScale(VecSub(t.P[1], t.P[0]), a),
                                                VecScale(VecSub(t.P[2], t.P[0]), b)));
              TVector d = VecSub(p, x);
              double r2 = VecLengthSq(d), r = std::sqrt(r2);
              double cosX = VecDot(d, up) / r, cosL = -VecDot(d, t.Normal) / r;
              // The usual area form of irradiance: radiance times both cosines over the squared
              // distance, times the piece's area. Samples behind the floor or behind the emitter's
              // back give nothing.
              if (cosX > 0 && cosL > 0) irradiance += radiance * cosX * cosL / r2 * area / (n * n);
            }
      }
    // A diffuse surface of reflectance 0.8 sends out 0.8 / pi of its irradiance, so the limits
    // below ask for an irradiance between about 0.98 and 1.96.
    const double floorRadiance = 0.8 / kPi * irradiance;
    EXPECT_GT(floorRadiance, 0.25) << path;
    EXPECT_LT(floorRadiance, 0.5) << path;
  }
}

// ---------------------------------------------------------------------------
// The text itself: every line is one of the forms the loader reads, with
// single blanks, plain decimals and counts that match their chunks.

TEST(Examples, MqoTextStaysInsideTheReaderSubset) {
  // Digits are required on both sides of the point: 1.0 and -0.25 match, while 1, .5 and 1e-05 do
  // not. A number printed in exponent form is caught this way.
  const std::string num = R"(-?[0-9]+\.[0-9]+)";
  const std::regex material("\t\"[^\"]+\" col\\(" + num + " " + num + " " + num + " " + num +
                            "\\) dif\\(" + num + "\\) amb\\(" + num + "\\) emi\\(" + num +
                            "\\) spc\\(" + num + "\\) power\\(" + num +
                            "\\)( tex\\(\"[^\"]+\"\\))?( bump\\(\"[^\"]+\"\\))?");
  const std::regex vertex("\t\t" + num + " " + num + " " + num);
  // Triangles only. The UV group is optional, but when present it holds six numbers, two per
  // corner.
  const std::regex face("\t\t3 V\\([0-9]+ [0-9]+ [0-9]+\\) M\\([0-9]+\\)( UV\\(" + num + " " + num +
                        " " + num + " " + num + " " + num + " " + num + "\\))?");
  // The first group includes the leading tab, which is why the comparisons below look for
  // "\tvertex" and not "vertex".
  const std::regex chunk("(Material|\tvertex|\tface) ([0-9]+) \\{");
  const std::regex object("Object \"[^\"]+\" \\{");
  for (const TExampleScene& scene : ExampleScenes()) {
    std::istringstream text(MqoText(scene));
    std::vector<std::string> lines;
    // getline takes off only the line feed; a carriage return would stay on the line and fail the
    // patterns.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Metasequoia Document");
    EXPECT_EQ(lines[1], "Format Text Ver 1.0");
    EXPECT_EQ(lines.back(), "Eof");
    int objects = 0;
    // Leaves out the two header lines and the final Eof, which are checked above.
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
      const std::string& line = lines[i];
      std::smatch m;
      if (std::regex_match(line, m, chunk)) {
        const std::regex& item = m[1] == "Material" ? material : m[1] == "\tvertex" ? vertex : face;
        const int count = std::stoi(m[2]);
        // A count larger than the chunk runs into the closing brace, which does not match; one
        // that is too small leaves an item where the brace is expected.
        for (int k = 1; k <= count; ++k)
          ASSERT_TRUE(std::regex_match(lines.at(i + k), item)) << scene.Path << ":" << i + k + 1;
        // Moves to the closing brace, and the loop's own ++i then steps past it. With a header at
        // i = 5 and a count of 3, the items are at 6 to 8 and the brace at 9.
        i += count + 1;
        ASSERT_EQ(lines.at(i), m[1] == "Material" ? "}" : "\t}") << scene.Path << ":" << i + 1;
      } else if (std::regex_match(line, object)) {
        ++objects;
        // Takes the facet line along with the object's header, so that the branch below never sees
        // it.
        ASSERT_EQ(lines.at(++i), "\tfacet 59.5") << scene.Path;
      } else {
        // What remains may only be a blank line or the brace that closes an object.
        ASSERT_TRUE(line.empty() || line == "}") << scene.Path << ":" << i + 1 << ": " << line;
      }
    }
    EXPECT_EQ(objects, static_cast<int>(scene.Objects.size()));
  }
}

// The loader itself reads every committed scene into exactly these triangles,
// materials, images and lights.
TEST(Examples, LoaderReadsEveryExampleAsWritten) {
  for (const TExampleScene& scene : ExampleScenes()) {
    TMesh mesh;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(BuildMesh((kExamples / scene.Path).string(), 0.01f, mesh, error, warnings))
        << error;
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << scene.Path << ": " << warnings.front();
    ASSERT_EQ(mesh.Materials.size(), scene.Materials.size()) << scene.Path;
    for (size_t m = 0; m < scene.Materials.size(); ++m)
      EXPECT_EQ(mesh.Materials[m].Kind, KindOf(scene.Materials[m])) << scene.Path << " " << m;
    for (const THDRImage& image : mesh.Textures) EXPECT_GT(image.Width, 0) << scene.Path;
    for (const THDRImage& image : mesh.BumpTextures) EXPECT_GT(image.Width, 0) << scene.Path;
    // Walks the mesh's polygons in step with the scene's objects and faces, so the loader has to
    // keep their order and drop or add none.
    size_t o = 0;
    int emitters = 0;
    for (const TExampleObject& object : scene.Objects)
      for (const TExampleFace& face : object.Faces) {
        ASSERT_LT(o, mesh.Polygons.size()) << scene.Path;
        const TPolygon& polygon = mesh.Polygons[o++];
        const Triangle t = SceneTriangle(object, face);
        EXPECT_EQ(polygon.Material, face.Material);
        for (int k = 0; k < 3; ++k) {
          TVector p = polygon.Vertices[k].Position;
          EXPECT_NEAR(VecLength(VecSub(p, t.P[k])), 0, 1e-5f) << scene.Path << " " << object.Name;
          if (face.HasUV) {
            EXPECT_FLOAT_EQ(polygon.Vertices[k].TexCoord.X, face.U[k]);
            EXPECT_FLOAT_EQ(polygon.Vertices[k].TexCoord.Y, face.V[k]);
          }
        }
        // Close to 1 only when both normals agree; a triangle read with the opposite winding would
        // give about -1.
        EXPECT_GT(VecDot(polygon.FaceNormal, t.Normal), 0.9999f)
            << scene.Path << " " << object.Name;
        // Counts emitting triangles, not objects, and LightCount is expected to do the same.
        emitters += KindOf(scene.Materials[face.Material]) == mkEmitter;
      }
    EXPECT_EQ(o, mesh.Polygons.size()) << scene.Path;
    EXPECT_EQ(mesh.LightCount, emitters) << scene.Path;
  }
}

// ---------------------------------------------------------------------------
// The light probe, decoded as the loader decodes it: RGBE bytes with
// value = byte * 2^(E - 136), every scanline in the run-length form.

struct Probe {
  int Width = 0, Height = 0;
  // Pixel (x, y) is at y * Width + x. At() does not check its arguments.
  std::vector<TRGB> Pixels;  // row by row
  TRGB At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Reads just the one form the probe is written in: this exact header, 256 x 256 pixels and
// run-length scanlines. Damaged data throws, which fails the calling test, while a wrong header or
// trailing bytes are reported and decoding goes on.
Probe DecodeProbe(const std::string& bytes) {
  Probe probe;
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 256 +X 256\n";
  EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
  const int w = 256, h = 256;
  size_t pos = header.size();
  auto next = [&]() -> int {
    if (pos >= bytes.size()) throw std::runtime_error("truncated at byte " + std::to_string(pos));
    // The cast keeps bytes from 128 up positive where char is signed; the counts and values below
    // rely on 0 to 255.
    return static_cast<uint8_t>(bytes[pos++]);
  };
  std::vector<uint8_t> rgbe(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // A scanline opens with 2, 2 and the width in two bytes, high one first: 1 and 0 for 256. The
    // four reads happen in this order because || evaluates from left to right.
    if (next() != 2 || next() != 2 || next() != (w >> 8) || next() != (w & 255))
      throw std::runtime_error("bad scanline header in row " + std::to_string(y));
    // Within a scanline the channels are stored one after the other, the whole row of R, then G, B
    // and the exponent. They are interleaved again in rgbe.
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < w;) {
        int count = next();
        // A count of 131 repeats the next byte 3 times, and a count of 3 is followed by 3 separate
        // bytes. 0 and 128 are refused by the check below, and a count must not reach past the end
        // of the row.
        bool run = count > 128;
        int n = run ? count - 128 : count;
        if (n < 1 || n > 127 || x + n > w)
          throw std::runtime_error("bad count " + std::to_string(count) + " in row " +
                                   std::to_string(y));
        // A run's byte is read once, before the loop; separate bytes are read inside it.
        int value = run ? next() : 0;
        for (int k = 0; k < n; ++k, ++x)
          rgbe[(static_cast<size_t>(y) * w + x) * 4 + c] =
              static_cast<uint8_t>(run ? value : next());
      }
  }
  EXPECT_EQ(pos, bytes.size()) << "bytes after the last scanline";
  probe.Width = w;
  probe.Height = h;
  for (size_t i = 0; i < rgbe.size(); i += 4) {
    // With an exponent byte of 129 the factor is 2^-7, so the bytes 128, 64, 32 become 1.0, 0.5,
    // 0.25.
    float f = std::ldexp(1.0f, rgbe[i + 3] - 136);
    probe.Pixels.push_back(RGBSet(rgbe[i] * f, rgbe[i + 1] * f, rgbe[i + 2] * f));
  }
  return probe;
}

TEST(Examples, LightProbeDecodesToTheSky) {
  Probe probe = DecodeProbe(ReadBytes(kExamples / "light-probe" / "sky.hdr"));
  ASSERT_EQ(probe.Width, kProbeSize);
  for (int y = 0; y < probe.Height; ++y)
    for (int x = 0; x < probe.Width; ++x) {
      TVector d = ProbeDirection(x, y, probe.Width);
      // ProbeDirection gives a zero vector for pixels outside the disc, and those must be black.
      // Their tolerance is then 0, so nothing but exact zeros passes.
      TRGB want = VecLengthSq(d) > 0 ? SkyRadiance(d) : RGBSet(0, 0, 0);
      TRGB got = probe.At(x, y);
      // Eight bits of mantissa shared by the three channels.
      const float tol = std::max({want.R, want.G, want.B}) / 128;
      // The tolerance follows the brightest channel, since its exponent sets the step for the
      // other two: a dim channel beside a bright one is stored coarsely.
      ASSERT_NEAR(got.R, want.R, tol) << x << "," << y;
      ASSERT_NEAR(got.G, want.G, tol) << x << "," << y;
      ASSERT_NEAR(got.B, want.B, tol) << x << "," << y;
    }
  // Black outside the disc, sky straight ahead at the centre.
  EXPECT_EQ(probe.At(0, 0).R, 0.0f);
  EXPECT_EQ(probe.At(255, 255).B, 0.0f);
  // The true centre lies at 127.5, between pixels, so pixel (128, 128) looks slightly off straight
  // ahead; hence the 3 percent.
  TRGB centre = probe.At(128, 128), ahead = SkyRadiance(VecSet(0, 0, 1));
  EXPECT_NEAR(centre.R, ahead.R, 0.03f * ahead.R);
  EXPECT_NEAR(centre.B, ahead.B, 0.03f * ahead.B);
  EXPECT_GT(centre.B, centre.R);
  // Up is brighter than down.
  auto pixelOf = [&](TVector d) {
    TVector p = AngularMapCoord(d, probe.Width, probe.Height);
    // Adding 0.5 before the cast rounds to the nearest pixel, as the coordinates are not negative.
    return probe.At(static_cast<int>(p.X + 0.5f), static_cast<int>(p.Y + 0.5f));
  };
  EXPECT_GT(RGBAverage(pixelOf(VecNormalize(VecSet(0, 1, 0.2f)))),
            3 * RGBAverage(pixelOf(VecNormalize(VecSet(0, -1, 0.2f)))));
}

TEST(Examples, LightProbeSunIsTheBrightestPixel) {
  Probe probe = DecodeProbe(ReadBytes(kExamples / "light-probe" / "sky.hdr"));
  int bx = 0, by = 0;
  for (int y = 0; y < probe.Height; ++y)
    for (int x = 0; x < probe.Width; ++x)
      if (RGBAverage(probe.At(x, y)) > RGBAverage(probe.At(bx, by))) bx = x, by = y;
  TVector sun = AngularMapCoord(SunDirection(), probe.Width, probe.Height);
  EXPECT_NEAR(bx, sun.X, 1.0f);
  EXPECT_NEAR(by, sun.Y, 1.0f);
  // Well off the centre, up and to the right.
  EXPECT_GT(sun.X, 150);
  // Rows count downwards, so a small Y means up.
  EXPECT_LT(sun.Y, 110);
  EXPECT_GT(RGBAverage(probe.At(bx, by)), 100 * RGBAverage(probe.At(128, 128)));
}

// The probe's layout is the renderer's angular map: the direction written at
// a pixel maps back to that pixel.
TEST(Examples, ProbeDirectionInvertsAngularMap) {
  // Steps of 5 from 0 reach 255 exactly, so the border rows and columns are sampled too.
  for (int y = 0; y < kProbeSize; y += 5)
    for (int x = 0; x < kProbeSize; x += 5) {
      TVector d = ProbeDirection(x, y, kProbeSize);
      if (VecLengthSq(d) == 0) continue;
      EXPECT_NEAR(VecLength(d), 1, 1e-5f);
      // Offset from the centre as a fraction of the image, with the disc's edge at 0.5.
      const double a = x / 255.0 - 0.5, b = y / 255.0 - 0.5;
      if (a * a + b * b > 0.48 * 0.48) continue;  // arccos loses precision near -Z
      TVector p = AngularMapCoord(d, kProbeSize, kProbeSize);
      EXPECT_NEAR(p.X, x, 0.02f) << x << "," << y;
      EXPECT_NEAR(p.Y, y, 0.02f) << x << "," << y;
    }
}

TEST(Examples, LightProbeLoadsWithTheImageReader) {
  const fs::path path = kExamples / "light-probe" / "sky.hdr";
  THDRImage image;
  std::string error;
  ASSERT_TRUE(LoadHdrImage(path.string(), image, error)) << error;
  Probe probe = DecodeProbe(ReadBytes(path));
  ASSERT_EQ(image.Width, probe.Width);
  ASSERT_EQ(image.Height, probe.Height);
  for (int y = 0; y < probe.Height; ++y)
    for (int x = 0; x < probe.Width; ++x) {
      // The reader's image is indexed by column first, the Probe by row. Exact equality is
      // reasonable here, because a byte times a power of two has no rounding in a float.
      ASSERT_EQ(image.Pixels[x][y].R, probe.At(x, y).R) << x << "," << y;
      ASSERT_EQ(image.Pixels[x][y].G, probe.At(x, y).G) << x << "," << y;
      ASSERT_EQ(image.Pixels[x][y].B, probe.At(x, y).B) << x << "," << y;
    }
}

}  // namespace
