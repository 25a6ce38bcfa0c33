#include "render/photon_refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render/scene.h"
#include "render/scene_fixture.h"

namespace {

const TMaterial kGrey = MakeDiffuse({0.5f, 0.5f, 0.5f});
const TMaterial kBlack = MakeDiffuse({0, 0, 0});
const TMaterial kLight = MakeEmitter({1, 1, 1});

// The unit room in the walls' material with a 0.2 x 0.2 emitter just below
// the ceiling, facing down.
TScene LitRoom(TMaterial walls) {
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {0, 0, 0, 0, 0, 0});
  AddQuad(polygons, {0.4f, 0.99f, 0.4f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1);
  return MakeScene(polygons, {walls, kLight});
}

// The sums of a pass normalised by `emitted` photons, back to plain sums.
TRGB Unnormalised(const TGridCell& cell, int32_t i, int64_t emitted) {
  return RGBScale(cell.Incident[i], static_cast<float>(emitted));
}

// The scene's own map, its radiance and the radiance mesh of it, as Run
// makes them. A small gather keeps the gather blocks small and quick.
TRadianceVertices FirstMap(TScene& scene, int32_t maxPhotons, int32_t gather = 8) {
  InitGridPhotonMap(maxPhotons, gather, scene.Mesh, scene.GridPhotonMap);
  std::string report;
  EXPECT_TRUE(EmitGlobalPhotons(scene, 2, report)) << report;
  PrecalculateRadiance(scene, 2);
  TRadianceVertices first;
  EXPECT_TRUE(BuildRadianceVertices(scene, 2, first, report)) << report;
  return first;
}

}  // namespace

// In a black room every photon is stored once, at its first hit, so two
// maps of M photons, the second begun where the first ended, hold exactly
// the photons of one map of 2M.
TEST(PhotonRefresh, ConsecutiveMapsSplitOneLongEmission) {
  TScene scene = LitRoom(kBlack);
  const int32_t m = 4000;
  TGridPhotonMap first, second, whole;
  InitGridPhotonMap(m, 50, scene.Mesh, first);
  InitGridPhotonMap(m, 50, scene.Mesh, second);
  InitGridPhotonMap(2 * m, 50, scene.Mesh, whole);
  std::string report;
  TGlobalPass pass;
  ASSERT_TRUE(EmitGlobalPass(scene, first, pass, 2, report)) << report;
  EXPECT_EQ(pass.Sequence.Photon, m);
  ASSERT_TRUE(EmitGlobalPass(scene, second, pass, 1, report)) << report;
  EXPECT_EQ(pass.Sequence.Photon, 2 * m);
  TGlobalPass all;
  ASSERT_TRUE(EmitGlobalPass(scene, whole, all, 2, report)) << report;

  int32_t differing = 0;
  for (size_t c = 0; c < whole.Cells.size(); ++c) {
    const TGridCell &a = first.Cells[c], &b = second.Cells[c], &w = whole.Cells[c];
    ASSERT_EQ(a.Count + b.Count, w.Count) << "cell " << c;
    differing += a.Count != b.Count;
    for (int32_t i = 0; i < kShCoefficients; ++i) {
      TRGB sum = RGBAdd(Unnormalised(a, i, m), Unnormalised(b, i, m));
      EXPECT_NEAR(sum.G, Unnormalised(w, i, 2 * m).G, 1e-3f) << "cell " << c << " sum " << i;
    }
  }
  EXPECT_GT(differing, 100) << "the second map repeats the first";
}

// Environment photons come in batches that share a direction, and their
// directions and disc points from running Halton indices: a pass begun where
// the last ended goes on with the batches of one long sequence, here drawn
// photon by photon as a single pass would.
TEST(PhotonRefresh, EnvironmentMapsContinueTheHaltonIndices) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
  AddQuad(polygons, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0);  // a wall, for second bounces
  TScene scene = MakeScene(polygons, {kGrey});
  SetImageSize(16, 16, scene.EnvImage);
  for (int32_t x = 0; x < 16; ++x)
    for (int32_t y = 0; y < 16; ++y) scene.EnvImage.Pixels[x][y] = {1.0f + x, 2, 3.0f + y};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error)) << error;
  scene.UseIBL = true;

  const int32_t m = 3000, batch = m / 256 + 1;
  TGridPhotonMap first, second, reference;
  for (TGridPhotonMap* g : {&first, &second, &reference}) InitGridPhotonMap(m, 50, scene.Mesh, *g);
  TGlobalPass pass;
  ASSERT_TRUE(EmitGlobalPass(scene, first, pass, 2, error)) << error;
  const int64_t end1 = pass.Sequence.Photon;
  EXPECT_EQ(end1 % batch, 0);
  ASSERT_TRUE(EmitGlobalPass(scene, second, pass, 2, error)) << error;
  const int64_t end2 = pass.Sequence.Photon;
  ASSERT_GT(end2, end1);

  TEnvSampler sampler;
  std::optional<TEmittedPhoton> photon;
  int64_t emitted = 0;
  for (int64_t k = 0; k < end2; ++k) {
    int32_t tries = 0;
    if (k % batch == 0) photon = SampleEnvDirection(scene, sampler, tries);
    ASSERT_TRUE(photon.has_value());
    photon = SampleEnvPhoton(scene, photon->Ray, sampler);
    if (k < end1) continue;
    TGlobalPath path;
    TRGB power = photon->Power;
    TraceGlobalPhoton(scene, power, photon->Ray, static_cast<int32_t>(k), 0, path);
    for (int32_t s = 0; s < path.StoreCount && reference.StoredPhotons < m; ++s) {
      StoreGridPhoton(reference, path.Stores[s].Position, path.Stores[s].Direction,
                      path.Stores[s].Power);
      ++reference.StoredPhotons;
    }
    ++emitted;
  }
  EXPECT_EQ(reference.StoredPhotons, m);
  for (size_t c = 0; c < reference.Cells.size(); ++c) {
    ASSERT_EQ(second.Cells[c].Count, reference.Cells[c].Count) << "cell " << c;
    EXPECT_FLOAT_EQ(Unnormalised(second.Cells[c], 0, emitted).B, reference.Cells[c].Incident[0].B)
        << "cell " << c;
  }
}

// The maps are independent estimates: the mean vertex radiance of k maps
// differs from that of the next k by about sqrt(2 / k) of one map's spread,
// so a fourfold count halves the difference (or better, as the stretches of
// a low-discrepancy sequence fill each other's gaps).
TEST(PhotonRefresh, AveragedVertexRadianceConvergesOverMaps) {
  TScene scene = LitRoom(kGrey);
  const TRadianceVertices first = FirstMap(scene, 20000);
  TPhotonSequence sequence = scene.GlobalSequenceEnd;
  TGridPhotonMap grid;
  TGatherTables tables;
  TRadianceVertices fresh;
  std::vector<std::vector<float>> maps;
  std::string report;
  for (int32_t k = 0; k < 8; ++k) {
    ASSERT_TRUE(MakeRefreshedMap(scene, first, sequence, grid, tables, fresh, 2, nullptr, report))
        << report;
    std::vector<float>& g = maps.emplace_back();
    for (const TD3DVertex& v : fresh.Vertices) g.push_back(v.Radiance.G);
  }
  const size_t vertices = maps[0].size();
  // RMS over the vertices of (mean of maps [0, k)) - (mean of maps [k, 2k)).
  auto spread = [&](int32_t k) {
    double sum = 0.0;
    for (size_t v = 0; v < vertices; ++v) {
      double a = 0.0, b = 0.0;
      for (int32_t j = 0; j < k; ++j) {
        a += maps[j][v];
        b += maps[k + j][v];
      }
      sum += (a - b) * (a - b) / (static_cast<double>(k) * k);
    }
    return std::sqrt(sum / vertices);
  };
  const double s1 = spread(1), s2 = spread(2), s4 = spread(4);
  ASSERT_GT(s1, 0.0) << "refreshed maps repeat each other";
  EXPECT_GT(s1 / s4, 1.6) << s1 << " " << s4;
  EXPECT_GT(s2 / s4, 1.15) << s2 << " " << s4;
}

// The worker makes the map that a call on this thread makes, bit for bit;
// stopping it at once, or leaving it running when the record goes, ends it.
TEST(PhotonRefresh, WorkerMatchesTheDirectCallAndStopsWhenAsked) {
  TScene scene = LitRoom(kGrey);
  TPhotonRefresh refresh;
  refresh.First = FirstMap(scene, 3000);
  refresh.Next = scene.GlobalSequenceEnd;
  StartMapRefresh(refresh, scene, 1);
  ASSERT_TRUE(FinishMapRefresh(refresh)) << refresh.Report;
  EXPECT_FALSE(FinishMapRefresh(refresh));  // nothing begun since

  TPhotonSequence sequence = scene.GlobalSequenceEnd;
  TGridPhotonMap grid;
  TGatherTables tables;
  TRadianceVertices fresh;
  std::string report;
  ASSERT_TRUE(
      MakeRefreshedMap(scene, refresh.First, sequence, grid, tables, fresh, 2, nullptr, report));
  EXPECT_EQ(sequence.Photon, refresh.Next.Photon);
  ASSERT_EQ(fresh.Vertices.size(), refresh.Fresh.Vertices.size());
  for (size_t v = 0; v < fresh.Vertices.size(); ++v)
    ASSERT_EQ(fresh.Vertices[v].Radiance.R, refresh.Fresh.Vertices[v].Radiance.R) << v;

  // A large map, stopped during its emission: the sequence stays put.
  scene.GridPhotonMap.MaxPhotons = 2000000;
  refresh.Grid = {};
  const TPhotonSequence before = refresh.Next;
  StartMapRefresh(refresh, scene, 1);
  StopMapRefresh(refresh);
  EXPECT_FALSE(FinishMapRefresh(refresh));
  EXPECT_EQ(refresh.Next.Photon, before.Photon);

  TPhotonRefresh running;
  running.First = refresh.First;
  StartMapRefresh(running, scene, 1);
}  // running's worker is cancelled and joined here

TEST(PhotonRefresh, ASequenceNearTheLastPhotonIndexEndsTheRefreshing) {
  TScene scene = LitRoom(kGrey);
  const TRadianceVertices first = FirstMap(scene, 3000);
  TPhotonSequence sequence;
  sequence.Photon = std::numeric_limits<int32_t>::max() - 1000;
  TGridPhotonMap grid;
  TGatherTables tables;
  TRadianceVertices fresh;
  std::string report;
  EXPECT_FALSE(MakeRefreshedMap(scene, first, sequence, grid, tables, fresh, 1, nullptr, report));
  EXPECT_NE(report.find("used up"), std::string::npos) << report;
}
