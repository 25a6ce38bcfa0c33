#pragma once
// Deterministic scenes for the benchmarks, written as MQO files: a rolling
// terrain inside an open box, lit by an emitting quad near the top.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
      out << "\t\t3 V(" << a << " " << c << " " << d << ") M(0)\n";
      out << "\t\t3 V(" << a << " " << d << " " << b << ") M(0)\n";
    }
  out << "\t}\n}\n";
  // Four walls and a floor of the box, and the lamp below its open top.
  out << "Object \"box\" {\n\tfacet 59.5\n\tvertex 12 {\n";
  for (int k = 0; k < 8; ++k)
    out << "\t\t" << (k & 1 ? 500 : -500) << " " << (k & 2 ? 600 : -10) << " "
        << (k & 4 ? 500 : -500) << "\n";
  out << "\t\t-100 590 -100\n\t\t100 590 -100\n\t\t100 590 100\n\t\t-100 590 100\n\t}\n";
  const int quads[6][5] = {{0, 1, 5, 4, 1}, {0, 2, 3, 1, 1}, {4, 5, 7, 6, 1},
                           {0, 4, 6, 2, 1}, {1, 3, 7, 5, 1}, {8, 9, 10, 11, 2}};
  out << "\tface 12 {\n";
  for (const auto& q : quads) {
    out << "\t\t3 V(" << q[0] << " " << q[1] << " " << q[2] << ") M(" << q[4] << ")\n";
    out << "\t\t3 V(" << q[0] << " " << q[2] << " " << q[3] << ") M(" << q[4] << ")\n";
  }
  out << "\t}\n}\nEof\n";
  return out.str();
}

// Writes the scene into the temporary directory and returns its path.
inline std::string WriteTerrainScene(int triangles) {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("lumivane_terrain_" + std::to_string(triangles) + ".mqo");
  std::ofstream(path, std::ios::binary) << TerrainSceneText(triangles);
  return path.string();
}
