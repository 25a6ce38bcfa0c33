#pragma once
// The bundled example scenes: their materials and geometry, the texture and
// light-probe images, and the writers that turn them into the files under
// examples/. make_examples and the examples test share this code, so the test
// checks exactly the geometry that is written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "math/rgb.h"
#include "math/vector.h"

struct TExampleMaterial {
  std::string Name;
  float Col[4];  // R, G, B, alpha
  float Dif, Emi, Spc, Power;
  std::string Tex, Bump;  // file names next to the scene, or empty
};

// The side an object is meant to be seen from.
enum class TFacing {
  Inward,   // room walls: toward the inside of the room
  Outward,  // closed solids: away from their centre
  Down,     // area lights under the ceiling
  Up,       // ground planes
};

struct TExampleFace {
  int Verts[3];
  int Material;
  bool HasUV;
  float U[3], V[3];
};

struct TExampleObject {
  std::string Name;
  TFacing Facing;
  std::vector<TVector> Vertices;  // MQO coordinates, exactly as written
  std::vector<TExampleFace> Faces;
};

struct TExampleScene {
  std::string Path;  // relative to the examples folder
  std::vector<TExampleMaterial> Materials;
  std::vector<TExampleObject> Objects;
};

// Scene coordinates of an MQO position: (x, y, -z) * 0.01, as the loader
// converts them.
TVector MqoToScene(TVector v);

// The camera every example is framed for: at (0, 0, -13) looking at the
// origin with a 40 degree vertical field of view.
inline constexpr TVector kExampleCamera = {0.0f, 0.0f, -13.0f};
inline constexpr float kExampleFovDegrees = 40.0f;

// Interior of the room of the Cornell-box style scenes, scene coordinates.
inline constexpr float kRoomHalfSize = 3.0f;

std::vector<TExampleScene> ExampleScenes();

// The scene as an MQO text document in the subset the loader reads.
std::string MqoText(const TExampleScene& scene);

// The light probe: radiance of the sky in direction d, the sun's direction,
// and the direction seen at pixel (x, y) of a size x size angular map
// ((0, 0, 0) outside the inscribed disc).
inline constexpr int kProbeSize = 256;
TVector SunDirection();
TRGB SkyRadiance(TVector d);
TVector ProbeDirection(int x, int y, int size);

// The probe as a Radiance file: RGBE pixels, every scanline run-length coded.
std::vector<uint8_t> SkyProbeHdr(int size);

// Writes every example file under root and returns their paths relative to
// root. Throws std::runtime_error naming the file that could not be written.
std::vector<std::string> WriteExamples(const std::filesystem::path& root);
