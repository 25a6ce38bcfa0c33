#pragma once
// A renderer on a headless context for the pass tests, scenes built in
// code, and per-pixel records written straight into the dynamic textures
// (what the ray casting would upload).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gpu/egl_context.h"
#include "gpu/renderer.h"
#include "render/scene.h"
#include "render/scene_fixture.h"

// What the ray casting leaves for one pixel.
struct TPixelRecord {
  TVector Position{};
  TVector Axis{};
  TRGB Color{};
  float Exponent = 1.0f;
  TRGB Emission{};
};

// The client area of the pass tests; the targets are 32 x 32 too.
constexpr int32_t kWidth = 32, kHeight = 32;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = CreateEglContext();
    std::string error;
    ASSERT_TRUE(CreateRenderer(kWidth, kHeight, r_, error)) << error;
  }

  void TearDown() override {
    ReleaseRenderer(r_);
    DestroyEglContext(context_);
  }

  // A renderer for another client size.
  void Recreate(int32_t width, int32_t height) {
    ReleaseRenderer(r_);
    std::string error;
    ASSERT_TRUE(CreateRenderer(width, height, r_, error)) << error;
  }

  // The scene's GPU copy and extent, as loading sets them.
  void Load(const TScene& scene) {
    ReleaseD3DMesh(r_.D3DMesh);
    r_.D3DMesh = CreateD3DMesh(scene.Mesh, *r_.Device);
    const TBBox& box = scene.Mesh.Bounds;
    r_.SceneSize = VecLength(VecSub(box.Max, box.Min));
    r_.SceneCentre = VecScale(VecAdd(box.Min, box.Max), 0.5f);
  }

  // Fills the four per-pixel textures from record(x, y).
  void UploadPixels(const std::function<TPixelRecord(int, int)>& record) {
    TResources& res = r_.Resources;
    auto write = [&](TTexture& texture, auto texel) {
      TLockedRect rect = LockRect(texture, true);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          float v[4];
          texel(record(x, y), v);
          std::memcpy(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch + x * 16, v, sizeof v);
        }
      UnlockRect(texture);
    };
    write(res.PositionTex, [](const TPixelRecord& p, float* v) {
      v[0] = p.Position.X, v[1] = p.Position.Y, v[2] = p.Position.Z, v[3] = 1;
    });
    write(res.AxisTex, [](const TPixelRecord& p, float* v) {
      v[0] = p.Axis.X, v[1] = p.Axis.Y, v[2] = p.Axis.Z, v[3] = 0;
    });
    write(res.ColorTex, [](const TPixelRecord& p, float* v) {
      v[0] = p.Color.R, v[1] = p.Color.G, v[2] = p.Color.B, v[3] = p.Exponent;
    });
    write(res.EmissionTex, [](const TPixelRecord& p, float* v) {
      v[0] = p.Emission.R, v[1] = p.Emission.G, v[2] = p.Emission.B, v[3] = 1;
    });
  }

  // Every texel of a surface as RGBA, row by row.
  struct TImage {
    std::vector<float> Rgba;
    int32_t Width;
    const float* At(int x, int y) const { return &Rgba[(static_cast<size_t>(y) * Width + x) * 4]; }
  };
  static TImage Read(const TSurface& surface) { return {ReadSurface(surface), surface.Width}; }

  TRenderer r_;

 private:
  TEglContext context_;
};

// The scene record as loading makes it, with a one-cell grid photon map
// whose band-0 radiance is (1, 2, 3): the radiance mesh then carries the same
// radiance at every vertex.
inline TScene UniformlyLitScene(std::vector<TPolygon> polygons, std::vector<TMaterial> materials) {
  TScene scene = MakeScene(std::move(polygons), std::move(materials));
  TGridPhotonMap& grid = scene.GridPhotonMap;
  grid.NX = grid.NY = grid.NZ = 1;
  grid.Bounds = {{-100, -100, -100}, {100, 100, 100}};
  grid.Cells.assign(1, TGridCell{});
  grid.Cells[0].Radiance[0] = {1, 2, 3};
  return scene;
}

// A square floor [-2, 2] x [-2, 2] at height y facing up (+y) or down.
inline void AddFloor(std::vector<TPolygon>& out, float y, bool up, int material) {
  if (up)
    AddQuad(out, {-2, y, -2}, {0, 0, 4}, {4, 0, 0}, material);
  else
    AddQuad(out, {-2, y, -2}, {4, 0, 0}, {0, 0, 4}, material);
}

// The point of the floor [-2, 2]^2 at height y under pixel (x, y) of the image.
inline TVector FloorPoint(int x, int y, float height) {
  return {-2.0f + 4.0f * (x + 0.5f) / kWidth, height, -2.0f + 4.0f * (y + 0.5f) / kHeight};
}
