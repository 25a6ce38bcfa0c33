#include "example_scenes.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Geometry. Shapes are built in scene coordinates and stored as the MQO
// positions the loader turns back into them.

struct TCorner {
  TVector P;   // scene coordinates
  float U, V;  // texture coordinates
};

// MQO coordinates are written with four decimals; storing the rounded value
// keeps the records identical to the file. Adding 0 turns -0 into 0.
float Quantize(double v) {
  return static_cast<float>(std::round(v * 1e4) / 1e4) + 0.0f;
}

int AddVertex(TExampleObject& object, TVector p) {
  TVector m = {Quantize(p.X * 100.0), Quantize(p.Y * 100.0), Quantize(-p.Z * 100.0)};
  for (size_t i = 0; i < object.Vertices.size(); ++i) {
    const TVector& v = object.Vertices[i];
    if (v.X == m.X && v.Y == m.Y && v.Z == m.Z) return static_cast<int>(i);
  }
  object.Vertices.push_back(m);
  return static_cast<int>(object.Vertices.size()) - 1;
}

// A triangle is seen from the side of Edge1 x Edge2; the corners are ordered
// so that this side is the one facing `facing`.
void AddTriangle(TExampleObject& object, int material, TVector facing, bool uv, TCorner a,
                 TCorner b, TCorner c) {
  TVector n = VecCross(VecSub(b.P, a.P), VecSub(c.P, a.P));
  if (VecDot(n, facing) < 0) std::swap(b, c);
  TExampleFace face = {};
  face.Material = material;
  face.HasUV = uv;
  const TCorner corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    face.Verts[k] = AddVertex(object, corners[k].P);
    face.U[k] = uv ? corners[k].U : 0.0f;
    face.V[k] = uv ? corners[k].V : 0.0f;
  }
  object.Faces.push_back(face);
}

// Corners in order around the quad.
void AddQuad(TExampleObject& object, int material, TVector facing, bool uv,
             const std::array<TCorner, 4>& q) {
  AddTriangle(object, material, facing, uv, q[0], q[1], q[2]);
  AddTriangle(object, material, facing, uv, q[0], q[2], q[3]);
}

TVector Axis(int k, float length) {
  TVector v = {0, 0, 0};
  (k == 0 ? v.X : k == 1 ? v.Y : v.Z) = length;
  return v;
}

// A box of the given size standing at `centre`, turned about the vertical
// axis; each face carries the whole texture when uv is set.
void AddBox(TExampleObject& object, int material, TVector centre, TVector size, double yawDegrees,
            bool uv) {
  const double yaw = yawDegrees * kPi / 180.0;
  const float c = static_cast<float>(std::cos(yaw)), s = static_cast<float>(std::sin(yaw));
  auto turn = [&](TVector v) { return VecSet(c * v.X + s * v.Z, v.Y, -s * v.X + c * v.Z); };
  const TVector half = VecScale(size, 0.5f);
  for (int k = 0; k < 3; ++k) {
    for (float sign : {-1.0f, 1.0f}) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      TVector n = Axis(k, sign * VecComponent(half, k));
      TVector a = Axis(i, VecComponent(half, i)), b = Axis(j, VecComponent(half, j));
      auto corner = [&](float sa, float sb, float u, float v) {
        return TCorner{VecAdd(centre, turn(VecAdd(n, VecAdd(VecScale(a, sa), VecScale(b, sb))))), u,
                       v};
      };
      AddQuad(object, material, turn(n), uv,
              {corner(-1, -1, 0, 1), corner(1, -1, 1, 1), corner(1, 1, 1, 0), corner(-1, 1, 0, 0)});
    }
  }
}

// A latitude-longitude sphere; the texture repeats uRepeat times around it
// and vRepeat times from pole to pole.
void AddSphere(TExampleObject& object, int material, TVector centre, float radius, int segments,
               int rings, bool uv, float uRepeat = 1, float vRepeat = 1) {
  auto corner = [&](int ring, int segment) {
    const double theta = kPi * ring / rings, phi = 2.0 * kPi * segment / segments;
    TVector p = VecSet(static_cast<float>(std::sin(theta) * std::cos(phi)),
                       static_cast<float>(std::cos(theta)),
                       static_cast<float>(std::sin(theta) * std::sin(phi)));
    return TCorner{VecAdd(centre, VecScale(p, radius)),
                   uRepeat * static_cast<float>(segment) / static_cast<float>(segments),
                   vRepeat * static_cast<float>(ring) / static_cast<float>(rings)};
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      TCorner a = corner(r, s), b = corner(r + 1, s), c = corner(r + 1, s + 1),
              d = corner(r, s + 1);
      TVector out = VecSub(VecScale(VecAdd(VecAdd(a.P, b.P), VecAdd(c.P, d.P)), 0.25f), centre);
      if (r > 0) AddTriangle(object, material, out, uv, a, b, d);
      if (r < rings - 1) AddTriangle(object, material, out, uv, b, c, d);
    }
  }
}

// Materials of the room scenes, always first and in this order.
enum { kWhite, kRed, kGreen, kLight, kFirstObjectMaterial };

TExampleMaterial Material(std::string name, float r, float g, float b, float alpha = 1,
                          float spc = 0, float power = 5) {
  return {std::move(name), {r, g, b, alpha}, 0.8f, 0, spc, power, "", ""};
}

// Emitted radiance is 256 * col * dif / pi: with dif 0.3 the white floor
// under the light reaches a radiance of about 0.5 with the bounced light.
TExampleMaterial LightMaterial() {
  TExampleMaterial m = Material("light", 1, 1, 1);
  m.Dif = 0.3f;
  m.Emi = 1;
  return m;
}

std::vector<TExampleMaterial> RoomMaterials() {
  return {Material("white", 0.8f, 0.8f, 0.8f), Material("red", 0.75f, 0.15f, 0.12f),
          Material("green", 0.15f, 0.6f, 0.18f), LightMaterial()};
}

// The Cornell room: floor, ceiling and back wall, red on the left, green on
// the right, open toward the camera. A floor repeat above 0 gives the floor
// texture coordinates.
TExampleObject Room(int floorMaterial, float floorRepeat = 0) {
  TExampleObject room = {"room", TFacing::Inward, {}, {}};
  const float s = kRoomHalfSize, r = floorRepeat;
  auto c = [](float x, float y, float z, float u = 0, float v = 0) {
    return TCorner{VecSet(x, y, z), u, v};
  };
  AddQuad(room, floorMaterial, VecSet(0, 1, 0), r > 0,
          {c(-s, -s, -s, 0, r), c(s, -s, -s, r, r), c(s, -s, s, r, 0), c(-s, -s, s, 0, 0)});
  AddQuad(room, kWhite, VecSet(0, -1, 0), false,
          {c(-s, s, -s), c(s, s, -s), c(s, s, s), c(-s, s, s)});
  AddQuad(room, kWhite, VecSet(0, 0, -1), false,
          {c(-s, -s, s), c(s, -s, s), c(s, s, s), c(-s, s, s)});
  AddQuad(room, kRed, VecSet(1, 0, 0), false,
          {c(-s, -s, -s), c(-s, -s, s), c(-s, s, s), c(-s, s, -s)});
  AddQuad(room, kGreen, VecSet(-1, 0, 0), false,
          {c(s, -s, -s), c(s, -s, s), c(s, s, s), c(s, s, -s)});
  return room;
}

// A square area light just under the ceiling, shining down.
TExampleObject Light() {
  TExampleObject light = {"light", TFacing::Down, {}, {}};
  const float y = kRoomHalfSize - 0.01f, h = 0.75f;
  AddQuad(light, kLight, VecSet(0, -1, 0), false,
          {TCorner{VecSet(-h, y, -h), 0, 0}, TCorner{VecSet(h, y, -h), 0, 0},
           TCorner{VecSet(h, y, h), 0, 0}, TCorner{VecSet(-h, y, h), 0, 0}});
  return light;
}

TExampleObject Solid(std::string name) {
  return {std::move(name), TFacing::Outward, {}, {}};
}

TExampleScene CornellBox() {
  TExampleScene scene = {"cornell-box/cornell-box.mqo", RoomMaterials(), {Room(kWhite), Light()}};
  const int glass = kFirstObjectMaterial, mirror = glass + 1, coated = glass + 2, metal = glass + 3;
  scene.Materials.push_back(Material("glass", 1, 1, 1, 0));
  scene.Materials.push_back(Material("mirror", 0.95f, 0.95f, 0.95f, 1, 1, 100));
  scene.Materials.push_back(Material("coated", 0.2f, 0.35f, 0.8f, 1, 0.5f, 60));
  scene.Materials.push_back(Material("gold", 1, 0.766f, 0.336f, 1, 1, 20));

  TExampleObject o = Solid("mirror ball");
  AddSphere(o, mirror, VecSet(-1.35f, -1.95f, 1.1f), 1.05f, 24, 12, false);
  scene.Objects.push_back(o);
  o = Solid("coated block");
  AddBox(o, coated, VecSet(1.45f, -1.9f, 1.35f), VecSet(1.3f, 2.2f, 1.3f), 25, false);
  scene.Objects.push_back(o);
  o = Solid("gold ball");
  AddSphere(o, metal, VecSet(-1.5f, -2.25f, -1.35f), 0.75f, 24, 12, false);
  scene.Objects.push_back(o);
  o = Solid("glass block");
  AddBox(o, glass, VecSet(1.2f, -2.4f, -1.2f), VecSet(1.2f, 1.2f, 1.2f), -30, false);
  scene.Objects.push_back(o);
  return scene;
}

TExampleScene CornellDiffuse() {
  TExampleScene scene = {
      "cornell-diffuse/cornell-diffuse.mqo", RoomMaterials(), {Room(kWhite), Light()}};
  TExampleObject o = Solid("short block");
  AddBox(o, kWhite, VecSet(1.2f, -2.15f, -1.0f), VecSet(1.7f, 1.7f, 1.7f), -18, false);
  scene.Objects.push_back(o);
  o = Solid("tall block");
  AddBox(o, kWhite, VecSet(-1.2f, -1.3f, 1.1f), VecSet(1.7f, 3.4f, 1.7f), 20, false);
  scene.Objects.push_back(o);
  return scene;
}

TExampleScene Textured() {
  TExampleScene scene = {"textured/textured.mqo", RoomMaterials(), {}};
  const int checker = kFirstObjectMaterial, wood = checker + 1, bumpy = checker + 2;
  TExampleMaterial m = Material("checker", 1, 1, 1);
  m.Tex = "checker.bmp";
  scene.Materials.push_back(m);
  m = Material("wood", 1, 1, 1);
  m.Tex = "wood.jpg";
  scene.Materials.push_back(m);
  m = Material("bumpy", 0.8f, 0.35f, 0.25f, 1, 0.5f, 60);
  m.Bump = "bumps.bmp";
  scene.Materials.push_back(m);

  scene.Objects = {Room(checker, 4), Light()};
  TExampleObject o = Solid("wooden crate");
  AddBox(o, wood, VecSet(1.3f, -2.2f, 0.8f), VecSet(1.6f, 1.6f, 1.6f), 30, true);
  scene.Objects.push_back(o);
  o = Solid("bumpy ball");
  AddSphere(o, bumpy, VecSet(-1.3f, -1.9f, 0.3f), 1.1f, 32, 16, true, 4, 2);
  scene.Objects.push_back(o);
  return scene;
}

TExampleScene LightProbe() {
  TExampleScene scene = {
      "light-probe/light-probe.mqo",
      {Material("ground", 0.7f, 0.7f, 0.7f), Material("mirror", 0.95f, 0.95f, 0.95f, 1, 1, 100),
       Material("red plastic", 0.7f, 0.1f, 0.08f, 1, 0.5f, 60),
       Material("white", 0.8f, 0.8f, 0.8f)},
      {}};
  TExampleObject ground = {"ground", TFacing::Up, {}, {}};
  const float g = 5, y = -2;
  AddQuad(ground, 0, VecSet(0, 1, 0), false,
          {TCorner{VecSet(-g, y, -g), 0, 0}, TCorner{VecSet(g, y, -g), 0, 0},
           TCorner{VecSet(g, y, g), 0, 0}, TCorner{VecSet(-g, y, g), 0, 0}});
  scene.Objects.push_back(ground);
  TExampleObject o = Solid("mirror ball");
  AddSphere(o, 1, VecSet(-2.0f, -1.0f, 0.8f), 1.0f, 24, 12, false);
  scene.Objects.push_back(o);
  o = Solid("plastic ball");
  AddSphere(o, 2, VecSet(0.4f, -1.2f, -0.6f), 0.8f, 24, 12, false);
  scene.Objects.push_back(o);
  o = Solid("white block");
  AddBox(o, 3, VecSet(2.3f, -1.3f, 1.2f), VecSet(1.4f, 1.4f, 1.4f), 35, false);
  scene.Objects.push_back(o);
  return scene;
}

// ---------------------------------------------------------------------------
// MQO text.

// Plain decimals with a fixed number of places: the loader reads no exponent.
std::string Fixed(float v, int places) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, places);
  std::string text(buffer, result.ptr);
  if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string MaterialLine(const TExampleMaterial& m) {
  // Every attribute is followed by exactly one blank, in the order the
  // loader expects them.
  std::string line = "\t\"" + m.Name + "\" col(" + Fixed(m.Col[0], 3) + " " + Fixed(m.Col[1], 3) +
                     " " + Fixed(m.Col[2], 3) + " " + Fixed(m.Col[3], 3) + ") dif(" +
                     Fixed(m.Dif, 3) + ") amb(0.600) emi(" + Fixed(m.Emi, 3) + ") spc(" +
                     Fixed(m.Spc, 3) + ") power(" + Fixed(m.Power, 2) + ")";
  if (!m.Tex.empty()) line += " tex(\"" + m.Tex + "\")";
  if (!m.Bump.empty()) line += " bump(\"" + m.Bump + "\")";
  return line + "\n";
}

std::string ObjectChunk(const TExampleObject& o) {
  std::string text = "Object \"" + o.Name + "\" {\n\tfacet 59.5\n";
  text += "\tvertex " + std::to_string(o.Vertices.size()) + " {\n";
  for (const TVector& v : o.Vertices)
    text += "\t\t" + Fixed(v.X, 4) + " " + Fixed(v.Y, 4) + " " + Fixed(v.Z, 4) + "\n";
  text += "\t}\n\tface " + std::to_string(o.Faces.size()) + " {\n";
  for (const TExampleFace& f : o.Faces) {
    text += "\t\t3 V(" + std::to_string(f.Verts[0]) + " " + std::to_string(f.Verts[1]) + " " +
            std::to_string(f.Verts[2]) + ") M(" + std::to_string(f.Material) + ")";
    if (f.HasUV) {
      text += " UV(";
      for (int k = 0; k < 3; ++k)
        text += Fixed(f.U[k], 5) + " " + Fixed(f.V[k], 5) + (k < 2 ? " " : ")");
    }
    text += "\n";
  }
  return text + "\t}\n}\n";
}

// ---------------------------------------------------------------------------
// Images.

QImage CheckerImage() {
  QImage image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgb(235, 228, 210) : qRgb(52, 56, 70));
  return image;
}

// Growth rings seen on a plank, centred outside the image.
QImage WoodImage() {
  QImage image(128, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double ring = std::hypot(x + 60.0, y - 64.0) + 1.5 * std::sin(y * 0.09);
      double t = 0.5 + 0.5 * std::sin(ring * 0.45);
      auto mix = [t](int dark, int light) { return static_cast<int>(dark + t * (light - dark)); };
      image.setPixel(x, y, qRgb(mix(120, 205), mix(72, 150), mix(38, 92)));
    }
  return image;
}

// Round domes on a 16-pixel grid; the red channel is the height.
QImage BumpImage() {
  QImage image(128, 128, QImage::Format_RGB32);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double dx = x % 16 - 7.5, dy = y % 16 - 7.5, d2 = (dx * dx + dy * dy) / 36.0;
      int h = 64 + static_cast<int>(std::lround(150.0 * (d2 < 1 ? std::sqrt(1 - d2) : 0)));
      image.setPixel(x, y, qRgb(h, h, h));
    }
  return image;
}

TRGB Mix(TRGB a, TRGB b, float t) {
  return RGBAdd(RGBScale(a, 1 - t), RGBScale(b, t));
}

// RGBE with the loader's decoding, value = byte * 2^(E - 136).
std::array<uint8_t, 4> EncodeRGBE(TRGB c) {
  const float m = std::max({c.R, c.G, c.B});
  if (!(m > 1e-30f)) return {0, 0, 0, 0};
  int e;
  std::frexp(m, &e);  // m = f * 2^e, f in [0.5, 1)
  auto byte = [&](float v) { return std::lround(std::ldexp(v, 8 - e)); };
  if (byte(m) > 255) ++e;
  return {static_cast<uint8_t>(byte(c.R)), static_cast<uint8_t>(byte(c.G)),
          static_cast<uint8_t>(byte(c.B)), static_cast<uint8_t>(e + 128)};
}

// Length of the run of equal bytes starting at i, at most `limit`.
int RunLength(const std::vector<uint8_t>& b, size_t i, int limit) {
  int n = 1;
  while (i + n < b.size() && n < limit && b[i + n] == b[i]) ++n;
  return n;
}

// One component of one scanline: runs of three or more equal bytes as
// (128 + count, byte), everything else as (count, bytes); counts at most 127.
void AppendRunLength(const std::vector<uint8_t>& b, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < b.size()) {
    int run = RunLength(b, i, 127);
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(128 + run));
      out.push_back(b[i]);
      i += run;
      continue;
    }
    size_t start = i;
    while (i < b.size() && i - start < 127 && RunLength(b, i, 3) < 3) ++i;
    out.push_back(static_cast<uint8_t>(i - start));
    out.insert(out.end(), b.begin() + start, b.begin() + i);
  }
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteImage(const std::filesystem::path& path, const QImage& image, const char* format) {
  if (!image.save(QString::fromStdString(path.string()), format, 90))
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TVector MqoToScene(TVector v) {
  return VecScale(VecSet(v.X, v.Y, -v.Z), 0.01f);
}

std::vector<TExampleScene> ExampleScenes() {
  return {CornellBox(), CornellDiffuse(), Textured(), LightProbe()};
}

std::string MqoText(const TExampleScene& scene) {
  std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n\n";
  text += "Material " + std::to_string(scene.Materials.size()) + " {\n";
  for (const TExampleMaterial& m : scene.Materials) text += MaterialLine(m);
  text += "}\n";
  for (const TExampleObject& o : scene.Objects) text += ObjectChunk(o);
  return text + "Eof\n";
}

// Up and to the right, somewhat beyond the scene as the default camera sees
// it, so that shadows fall toward the viewer.
TVector SunDirection() {
  const double elevation = 35 * kPi / 180, azimuth = 55 * kPi / 180;
  return VecSet(static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                static_cast<float>(std::sin(elevation)),
                static_cast<float>(std::cos(elevation) * std::cos(azimuth)));
}

// A blue sky getting brighter toward the zenith, a dim ground that starts a
// little below the horizontal (so the image centre, straight ahead, is sky),
// and a small sun of 3 degrees radius, brightest at its centre.
TRGB SkyRadiance(TVector d) {
  const TRGB horizon = {0.40f, 0.50f, 0.65f}, zenith = {0.45f, 0.65f, 1.30f},
             ground = {0.12f, 0.10f, 0.08f};
  TRGB c;
  if (d.Y >= -0.05f)
    c = Mix(horizon, zenith, std::clamp(d.Y, 0.0f, 1.0f));
  else if (d.Y <= -0.15f)
    c = ground;
  else
    c = Mix(ground, horizon, (d.Y + 0.15f) / 0.1f);
  const double sunRadius = 3 * kPi / 180;
  double angle = std::acos(std::clamp(static_cast<double>(VecDot(d, SunDirection())), -1.0, 1.0));
  if (angle < sunRadius) {
    float t = static_cast<float>(angle / sunRadius);
    c = RGBAdd(c, RGBScale(RGBSet(1.0f, 0.95f, 0.85f), 600 * (1 - 0.6f * t * t)));
  }
  return c;
}

// Inverse of the angular map: the distance from the centre, in image sizes,
// is the angle from +Z over 2 pi (with pi as the renderer takes it).
TVector ProbeDirection(int x, int y, int size) {
  const double a = static_cast<double>(x) / (size - 1) - 0.5;
  const double b = 0.5 - static_cast<double>(y) / (size - 1);
  const double rho = std::sqrt(a * a + b * b);
  if (rho > 0.5) return VecSet(0, 0, 0);
  if (rho == 0) return VecSet(0, 0, 1);
  const double theta = rho * 2 * 3.141592, s = std::sin(theta) / rho;
  return VecSet(static_cast<float>(a * s), static_cast<float>(b * s),
                static_cast<float>(std::cos(theta)));
}

std::vector<uint8_t> SkyProbeHdr(int size) {
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(size) +
                             " +X " + std::to_string(size) + "\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  std::vector<uint8_t> component[4];
  for (int y = 0; y < size; ++y) {
    for (auto& c : component) c.clear();
    for (int x = 0; x < size; ++x) {
      TVector d = ProbeDirection(x, y, size);
      TRGB value = VecLengthSq(d) > 0 ? SkyRadiance(d) : RGBSet(0, 0, 0);
      std::array<uint8_t, 4> rgbe = EncodeRGBE(value);
      for (int k = 0; k < 4; ++k) component[k].push_back(rgbe[k]);
    }
    out.insert(out.end(),
               {2, 2, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 255)});
    for (const auto& c : component) AppendRunLength(c, out);
  }
  return out;
}

std::vector<std::string> WriteExamples(const std::filesystem::path& root) {
  std::vector<std::string> written;
  auto target = [&](const std::string& relative) {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    written.push_back(relative);
    return path;
  };
  for (const TExampleScene& scene : ExampleScenes()) WriteFile(target(scene.Path), MqoText(scene));
  WriteImage(target("textured/checker.bmp"), CheckerImage(), "BMP");
  WriteImage(target("textured/wood.jpg"), WoodImage(), "JPG");
  WriteImage(target("textured/bumps.bmp"), BumpImage(), "BMP");
  std::vector<uint8_t> hdr = SkyProbeHdr(kProbeSize);
  WriteFile(target("light-probe/sky.hdr"), std::string(hdr.begin(), hdr.end()));
  return written;
}
