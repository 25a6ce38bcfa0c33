// The query engine and the reference grid against a loop over every
// triangle on the bundled example scenes, loaded as the program loads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/halton.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"
#include "trace/intersection.h"
#include "trace/trace_fixture.h"

namespace {

struct TExample {
  const char* Name;
  const char* Path;  // under examples/
};

class ExampleCrossCheck : public testing::TestWithParam<TExample> {};

// The eye ray of the default camera, (0, 0, -13) towards the origin with a
// 40 degree field of view, through pixel (x, y) of a 512 x 512 image.
TRay EyeRay(int x, int y) {
  const float screenDistance = 703.3497f;
  return MakeRay({0, 0, -13}, VecNormalize({x - 256.0f, 256.0f - y, screenDistance}));
}

// Same hit, polygon and t from the engine, the grid and the brute-force loop.
void ExpectSameHit(const TRay& ray, const TMesh& mesh, const char* what, int index, int& hits) {
  TReferenceHit expected = BruteForceHit(ray, mesh);
  for (const TSceneQuery& query : kSceneQueries) {
    TIntersection hit;
    query.Run(ray, mesh, hit);
    ASSERT_EQ(hit.Hit, expected.Hit) << query.Name << ", " << what << " ray " << index;
    if (!hit.Hit) continue;
    ASSERT_EQ(hit.Polygon, expected.Polygon) << query.Name << ", " << what << " ray " << index;
    ASSERT_EQ(hit.T, expected.T) << query.Name << ", " << what << " ray " << index;
  }
  hits += expected.Hit;
}

TEST_P(ExampleCrossCheck, EngineAndGridFindTheNearestTriangle) {
  const std::string path = std::string(LUMIVANE_SOURCE_DIR "/examples/") + GetParam().Path;
  TMesh mesh;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(BuildMesh(path, 0.01f, mesh, error, warnings)) << error;
  TiltMesh(mesh);
  BuildRayQueries(mesh);
  BuildVoxelGrid(mesh);

  // Eye rays through every third pixel of the default view, then from each
  // hit a diffuse bounce and a photon ray, both leaving the hit triangle.
  uint32_t seed = 7;
  int eyeHits = 0, bounceHits = 0, photonHits = 0;
  for (int y = 0, index = 0; y < 512; y += 3)
    for (int x = 0; x < 512; x += 3, ++index) {
      TRay eye = EyeRay(x, y);
      ASSERT_NO_FATAL_FAILURE(ExpectSameHit(eye, mesh, "eye", index, eyeHits));
      TIntersection hit;
      IntersectScene(eye, mesh, hit);
      if (!hit.Hit) continue;
      TRay bounce = eye;
      bounce.Origin = hit.Point;
      bounce.Direction = CosineDirection(hit.Normal, seed);
      bounce.IgnorePolygon = hit.Polygon;
      ASSERT_NO_FATAL_FAILURE(ExpectSameHit(bounce, mesh, "bounce", index, bounceHits));
      bounce.Direction = CosineDirection(hit.Normal, seed);
      bounce.PhotonRay = true;
      ASSERT_NO_FATAL_FAILURE(ExpectSameHit(bounce, mesh, "photon", index, photonHits));
    }
  // The scenes are framed for this camera: many rays find something.
  EXPECT_GT(eyeHits, 5000);
  EXPECT_GT(bounceHits, 1000);
  EXPECT_GT(photonHits, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleCrossCheck,
    testing::Values(TExample{"CornellBox", "cornell-box/cornell-box.mqo"},
                    TExample{"CornellDiffuse", "cornell-diffuse/cornell-diffuse.mqo"},
                    TExample{"Textured", "textured/textured.mqo"},
                    TExample{"LightProbe", "light-probe/light-probe.mqo"}),
    [](const testing::TestParamInfo<TExample>& info) { return std::string(info.param.Name); });

}  // namespace
