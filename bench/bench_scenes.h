#pragma once
// Deterministic scenes for the benchmarks, written as MQO files: a rolling
// terrain inside an open box, lit by an emitting quad near the top; a
// displaced sphere; a small sphere on a wide floor; long thin triangles; the
// Cornell example with a finely split sphere in it.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

// The document text; the terrain has 2 n^2 triangles with n chosen so that
// the whole scene holds about `triangles` triangles.
inline std::string TerrainSceneText(int triangles) {
  int n = std::max(1, static_cast<int>(std::sqrt((triangles - 12) / 2.0)));
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.0\n\n"
      << "Material 3 {\n"
      << "\t\"ground\" col(0.6 0.5 0.4 1.0) dif(0.8) amb(0.6) emi(0.0) spc(0.0) power(5.0)\n"
      << "\t\"walls\" col(0.8 0.8 0.8 1.0) dif(0.8) amb(0.6) emi(0.0) spc(0.0) power(5.0)\n"
      << "\t\"lamp\" col(1.0 1.0 1.0 1.0) dif(1.0) amb(0.0) emi(1.0) spc(0.0) power(5.0)\n}\n";
  // Terrain over [-500, 500]^2 in x and z, heights 0..200.
  out << "Object \"terrain\" {\n\tfacet 59.5\n\tvertex " << (n + 1) * (n + 1) << " {\n";
  out.setf(std::ios::fixed);
  out.precision(4);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = -500.0 + 1000.0 * i / n, z = -500.0 + 1000.0 * j / n;
      double y = 100.0 + 60.0 * std::sin(x * 0.013) * std::cos(z * 0.011) +
                 30.0 * std::sin((x + z) * 0.031);
      out << "\t\t" << x << " " << y << " " << z << "\n";
    }
  out << "\t}\n\tface " << 2 * n * n << " {\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      // Facing up: an MQO face is seen from the side its corners run clockwise.
      out << "\t\t3 V(" << a << " " << d << " " << c << ") M(0)\n";
      out << "\t\t3 V(" << a << " " << b << " " << d << ") M(0)\n";
    }
  out << "\t}\n}\n";
  // Four walls and a floor of the box, and the lamp below its open top.
  out << "Object \"box\" {\n\tfacet 59.5\n\tvertex 12 {\n";
  for (int k = 0; k < 8; ++k)
    out << "\t\t" << (k & 1 ? 500 : -500) << " " << (k & 2 ? 600 : -10) << " "
        << (k & 4 ? 500 : -500) << "\n";
  out << "\t\t-100 590 -100\n\t\t100 590 -100\n\t\t100 590 100\n\t\t-100 590 100\n\t}\n";
  const int quads[6][5] = {{0, 1, 5, 4, 1}, {0, 2, 3, 1, 1}, {4, 5, 7, 6, 1},
                           {0, 4, 6, 2, 1}, {1, 3, 7, 5, 1}, {8, 11, 10, 9, 2}};
  out << "\tface 12 {\n";
  for (const auto& q : quads) {
    out << "\t\t3 V(" << q[0] << " " << q[1] << " " << q[2] << ") M(" << q[4] << ")\n";
    out << "\t\t3 V(" << q[0] << " " << q[2] << " " << q[3] << ") M(" << q[4] << ")\n";
  }
  out << "\t}\n}\nEof\n";
  return out.str();
}

// Where the generated scenes go: the build tree, not the shared temporary
// directory, where another tree's benchmark may write a scene of the same
// name, generated otherwise, while this one reads it.
inline std::filesystem::path BenchSceneDir() {
  std::filesystem::path dir = std::filesystem::path(LUMIVANE_BINARY_DIR) / "bench-scenes";
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes the scene into the scene directory and returns its path.
inline std::string WriteTerrainScene(int triangles) {
  std::filesystem::path path =
      BenchSceneDir() / ("lumivane_terrain_" + std::to_string(triangles) + ".mqo");
  std::ofstream(path, std::ios::binary) << TerrainSceneText(triangles);
  return path.string();
}

// One MQO object: corner positions and triangles (corner indices and a
// material). The visible side is the one cross(v1 - v0, v2 - v0) points to;
// MQO's front is the side from which the corners run clockwise, the other
// one, so the file lists them reversed.
struct TMqoObject {
  std::vector<std::array<double, 3>> Vertices;
  std::vector<std::array<int, 4>> Faces;
};

inline void AppendObject(std::ostringstream& out, const char* name, const TMqoObject& o) {
  out << "Object \"" << name << "\" {\n\tfacet 59.5\n\tvertex " << o.Vertices.size() << " {\n";
  out.setf(std::ios::fixed);
  out.precision(4);
  for (const auto& v : o.Vertices) out << "\t\t" << v[0] << " " << v[1] << " " << v[2] << "\n";
  out << "\t}\n\tface " << o.Faces.size() << " {\n";
  for (const auto& f : o.Faces)
    out << "\t\t3 V(" << f[0] << " " << f[2] << " " << f[1] << ") M(" << f[3] << ")\n";
  out << "\t}\n}\n";
}

// A latitude-longitude sphere of 2 rings x segments triangles facing out,
// its radius scaled by radius(theta, phi).
template <class Radius>
TMqoObject Sphere(std::array<double, 3> centre, int rings, int segments, int material,
                  Radius radius) {
  TMqoObject o;
  const double pi = 3.14159265358979;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      double theta = pi * r / rings, phi = 2 * pi * s / segments, k = radius(theta, phi);
      o.Vertices.push_back({centre[0] + k * std::sin(theta) * std::cos(phi),
                            centre[1] + k * std::cos(theta),
                            centre[2] + k * std::sin(theta) * std::sin(phi)});
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      int a = r * (segments + 1) + s, b = a + 1, d = a + segments + 1, c = d + 1;
      o.Faces.push_back({a, b, c, material});
      o.Faces.push_back({a, c, d, material});
    }
  return o;
}

inline const char* kBenchMaterials =
    "Material 2 {\n"
    "\t\"grey\" col(0.7 0.7 0.7 1.0) dif(0.8) amb(0.6) emi(0.0) spc(0.0) power(5.0)\n"
    "\t\"lamp\" col(1.0 1.0 1.0 1.0) dif(1.0) amb(0.0) emi(1.0) spc(0.0) power(5.0)\n}\n";

// A lamp quad facing down at height y.
inline TMqoObject Lamp(double y) {
  TMqoObject o;
  o.Vertices = {{-50, y, -50}, {50, y, -50}, {50, y, 50}, {-50, y, 50}};
  o.Faces = {{0, 1, 2, 1}, {0, 2, 3, 1}};
  return o;
}

inline std::string WriteBenchScene(const std::string& name, const std::string& text) {
  std::filesystem::path path = BenchSceneDir() / ("lumivane_" + name + ".mqo");
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// A sphere of radius 3 (after the loader's scale) with a bumpy surface, about
// one million triangles.
inline std::string WriteDisplacedSphereScene() {
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.0\n\n" << kBenchMaterials;
  AppendObject(out, "sphere", Sphere({0, 0, 0}, 501, 1000, 0, [](double t, double p) {
                 return 300 * (1 + 0.04 * std::sin(9 * t) * std::cos(13 * p) +
                               0.01 * std::sin(57 * t + 3 * p));
               }));
  AppendObject(out, "lamp", Lamp(450));
  out << "Eof\n";
  return WriteBenchScene("displaced_sphere", out.str());
}

// A sphere of radius 1 on a floor 2000 units across: a grid over the whole
// box is almost empty.
inline std::string WriteSphereOnFloorScene() {
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.0\n\n" << kBenchMaterials;
  AppendObject(out, "sphere", Sphere({0, 0, 0}, 224, 224, 0, [](double, double) { return 100; }));
  TMqoObject floor;
  floor.Vertices = {{-1e5, -100, -1e5}, {1e5, -100, -1e5}, {1e5, -100, 1e5}, {-1e5, -100, 1e5}};
  floor.Faces = {{0, 2, 1, 0}, {0, 3, 2, 0}};
  AppendObject(out, "floor", floor);
  AppendObject(out, "lamp", Lamp(400));
  out << "Eof\n";
  return WriteBenchScene("sphere_on_floor", out.str());
}

// Two walls 800 units square facing each other, each cut into 25,000
// horizontal strips of two triangles: 100,000 slivers 800 long and 0.032
// high, as a careless export makes of a flat panel. Eye rays pass the back of
// the near wall and meet the far one; their bounces meet the near wall. A
// grid cell holds hundreds of slivers and each sliver lies in a whole row of
// cells; a bounding-volume tree stacks them in thin boxes.
inline std::string WriteThinTrianglesScene() {
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.0\n\n" << kBenchMaterials;
  TMqoObject o;
  const int strips = 25000;
  for (double z : {-400.0, 400.0})
    for (int i = 0; i < strips; ++i) {
      const double y0 = -400 + 800.0 * i / strips, y1 = -400 + 800.0 * (i + 1) / strips;
      const int a = static_cast<int>(o.Vertices.size()), b = a + 1, c = a + 2, d = a + 3;
      o.Vertices.insert(o.Vertices.end(),
                        {{-400, y0, z}, {400, y0, z}, {400, y1, z}, {-400, y1, z}});
      if (z < 0) {  // faces +z, away from the camera
        o.Faces.push_back({a, b, c, 0});
        o.Faces.push_back({a, c, d, 0});
      } else {
        o.Faces.push_back({a, c, b, 0});
        o.Faces.push_back({a, d, c, 0});
      }
    }
  AppendObject(out, "slivers", o);
  AppendObject(out, "lamp", Lamp(450));
  out << "Eof\n";
  return WriteBenchScene("thin_triangles", out.str());
}

// The Cornell example with a white sphere of 200,000 triangles on its floor.
inline std::string WriteCornellSphereScene(const std::string& cornell) {
  std::ifstream in(cornell, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t eof = text.rfind("Eof");
  if (eof == std::string::npos) return {};
  std::ostringstream out;
  out << text.substr(0, eof);
  AppendObject(out, "fine sphere",
               Sphere({120, -220, -100}, 316, 316, 0, [](double, double) { return 80; }));
  out << "Eof\n";
  return WriteBenchScene("cornell_sphere", out.str());
}
