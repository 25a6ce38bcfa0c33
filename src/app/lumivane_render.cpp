// lumivane-render: the renderer without a window. For now it loads scenes and
// describes them (--info); rendering options come later.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "scene/mesh.h"
#include "scene/mqo.h"
#include "scene/voxel_grid.h"

namespace {

// Loads the scenes named after --info one at a time and prints a summary of each to stdout, while
// warnings and failures go to stderr. main checks the arguments and passes each path to Info,
// which builds, tilts and grids a mesh, then hands it to PrintInfo along with the measured time.
// The print helpers only read the mesh, apart from one that opens the scene file again. The exit
// code is 0 when each scene loaded, 1 when one or more failed and 2 for a wrong command line.
const char* const kUsage =
    "usage: lumivane-render --info SCENE.mqo...\n"
    "\n"
    "  --info    load each scene as the renderer does (mesh, tilt, voxel grid)\n"
    "            and print what it holds\n"
    "  --help    show this text\n"
    "\n"
    "Rendering options are not available yet; they come with the renderer.\n";

// The kind arrives as a plain byte, so a value outside the listed ones is possible and prints as
// "unknown".
const char* KindName(uint8_t kind) {
  switch (kind) {
    case mkDiffuse:
      return "diffuse";
    case mkMirror:
      return "mirror";
    case mkGlass:
      return "glass";
    case mkCoated:
      return "coated";
    case mkEmitter:
      return "emitter";
    case mkGlossy:
      return "glossy";
    case mkGlossyCoated:
      return "glossy-coated";
    default:
      return "unknown";
  }
}

// The two lists run in parallel: images[i] belongs to names[i], so images needs at least as many
// entries as names. A width of 0 marks an image that did not load.
void PrintImages(const char* label, const std::vector<std::string>& names,
                 const std::vector<THDRImage>& images) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (images[i].Width > 0)
      std::printf("  %-14s%s (%d x %d)\n", label, names[i].c_str(), images[i].Width,
                  images[i].Height);
    else
      std::printf("  %-14s%s (not loaded)\n", label, names[i].c_str());
  }
}

// Objects and placeholder faces are not kept in the mesh; the file tells.
void PrintFileCounts(const std::string& path, const TMesh& mesh) {
  TMQOFile file;
  std::string error;
  LoadMQO(path, file, error);
  // A face counts as a placeholder when its first three vertex indices are all 0: (0, 0, 0) adds
  // 1, (0, 1, 2) adds 0.
  int placeholders = 0;
  for (const TMQOObject& obj : file.Objects)
    for (const TMQOFace& f : obj.Faces)
      placeholders += f.Verts[0] == 0 && f.Verts[1] == 0 && f.Verts[2] == 0;
  std::printf("  polygons:     %d (%d placeholder faces)\n", mesh.PolygonCount, placeholders);
  std::printf("  objects:      %d\n", file.ObjectCount);
}

void PrintInfo(const std::string& path, const TMesh& mesh, double seconds) {
  std::printf("%s\n", path.c_str());
  PrintFileCounts(path, mesh);
  std::printf("  materials:    %d\n", mesh.MaterialCount);
  for (int32_t k = 0; k < mesh.MaterialCount; ++k) {
    const TMaterial& m = mesh.Materials[k];
    std::printf("    %d %s\n", k, KindName(m.Kind));
  }
  TRGB power{0, 0, 0};
  for (const TRGB& p : mesh.LightPower) power = RGBAdd(power, p);
  std::printf("  lights:       %d emitting polygons, total power (%g, %g, %g)\n", mesh.LightCount,
              power.R, power.G, power.B);
  PrintImages("texture:", mesh.TextureNames, mesh.Textures);
  PrintImages("alpha plane:", mesh.AlphaTextureNames, mesh.AlphaTextures);
  PrintImages("bump map:", mesh.BumpTextureNames, mesh.BumpTextures);
  const TVoxel& v = mesh.Voxel;
  // Counts four bytes per grid entry, elements only, without spare vector capacity; 262144 entries
  // in total print as 1.0 MB.
  double bytes = 4.0 * (v.CellStart.size() + v.CellItems.size());
  std::printf("  grid:         %d x %d x %d cells, %zu entries, %.1f MB\n", v.NX, v.NY, v.NZ,
              v.CellItems.size(), bytes / (1024 * 1024));
  const TBBox& b = mesh.Bounds;
  if (mesh.PolygonCount > 0)
    std::printf("  bounding box: (%g, %g, %g) - (%g, %g, %g)\n", b.Min.X, b.Min.Y, b.Min.Z, b.Max.X,
                b.Max.Y, b.Max.Z);
  else
    std::printf("  bounding box: empty\n");
  std::printf("  load time:    %.1f ms\n", seconds * 1000.0);
}

// Loads as the Load Scene command does: build at scale 0.01, tilt, grid.
bool Info(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  TMesh mesh;
  std::string error;
  std::vector<std::string> warnings;
  if (!BuildMesh(path, 0.01f, mesh, error, warnings)) {
    std::fprintf(stderr, "lumivane-render: %s\n", error.c_str());
    return false;
  }
  TiltMesh(mesh);
  BuildVoxelGrid(mesh);
  // Taken before anything is printed, so the second read of the file in PrintFileCounts does not
  // count as load time.
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  for (const std::string& w : warnings)
    std::fprintf(stderr, "lumivane-render: warning: %s\n", w.c_str());
  PrintInfo(path, mesh, elapsed.count());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The count is tested first, so argv[1] is compared only when it exists. --help followed by
  // further arguments also ends here, with status 2.
  if (argc < 3 || std::strcmp(argv[1], "--info") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    try {
      // Info stands left of && so that it still runs after an earlier failure: with a bad first
      // scene and a good second one, both are tried and the exit code is 1.
      ok = Info(argv[i]) && ok;
    } catch (const std::exception& e) {  // out of memory for a grid, for one
      std::fprintf(stderr, "lumivane-render: %s: %s\n", argv[i], e.what());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
