#include "render/radiance_vertices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "math/constants.h"
#include "photon/grid_photon_map.h"
#include "render/scene.h"
#include "scene/progress.h"
#include "scene/thread_pool.h"

namespace {

// The polygons of material 0, then of material 1, ..., each in index order,
// material m's at Polygons[Starts[m] .. Starts[m + 1]).
struct TMaterialGroups {
  std::vector<int32_t> Polygons;
  std::vector<int64_t> Starts;
};

// A counting sort over the polygons' materials, read from the polygons once
// and on up to `threads` threads (a pass over all polygons for each material
// read a large mesh many times over).
TMaterialGroups GroupByMaterial(const TMesh& mesh, int32_t threads) {
  const int32_t materials = mesh.MaterialCount;
  std::vector<int32_t> material(static_cast<size_t>(std::max(mesh.PolygonCount, 0)));
  ParallelFor(threads, mesh.PolygonCount, 4096, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) material[i] = mesh.Polygons[i].Material;
  });
  auto listed = [materials](int32_t m) { return m >= 0 && m < materials; };
  std::vector<int64_t> first(static_cast<size_t>(std::max(materials, 0)) + 1, 0);
  for (int32_t m : material)
    if (listed(m)) ++first[m + 1];
  for (int32_t m = 0; m < materials; ++m) first[m + 1] += first[m];
  TMaterialGroups groups{std::vector<int32_t>(static_cast<size_t>(first.back())), first};
  for (int32_t i = 0; i < mesh.PolygonCount; ++i)
    if (listed(material[i])) groups.Polygons[first[material[i]]++] = i;
  return groups;
}

bool Subdivides(uint8_t kind) {
  return IsDiffuseLike(kind);
}

// A NaN measure compares as not greater, so such a triangle is never split.
bool SplitsMeasure(float measure, int32_t depth, float threshold) {
  return depth <= kMaxSubdivisionDepth && measure > threshold;
}

bool Splits(TVector a, TVector b, TVector c, int32_t depth, float threshold) {
  return SplitsMeasure(SubdivisionMeasure(a, b, c), depth, threshold);
}

TVector Midpoint(TVector a, TVector b) {
  return VecScale(VecAdd(a, b), 0.5f);
}

// Triangles a thread emits at a time: some 40 us of vertex radiance.
constexpr int64_t kEmitGrain = 256;

}  // namespace

float SubdivisionMeasure(TVector a, TVector b, TVector c) {
  // A corner that is not a number gives no measure, so that the triangle is
  // never split (min and max alone would skip the NaN).
  for (TVector p : {a, b, c})
    if (std::isnan(p.X + p.Y + p.Z)) return NAN;
  TVector lo{std::min({a.X, b.X, c.X}), std::min({a.Y, b.Y, c.Y}), std::min({a.Z, b.Z, c.Z})};
  TVector hi{std::max({a.X, b.X, c.X}), std::max({a.Y, b.Y, c.Y}), std::max({a.Z, b.Z, c.Z})};
  TVector e = VecSub(hi, lo);
  if (e.X < e.Y && e.X < e.Z) return e.Y * e.Z;
  if (e.Y >= e.Z) return e.X * e.Y;
  return e.X * e.Z;
}

namespace {

// SubdivisionMeasure of every polygon, on up to `threads` threads: each
// reads three corners of a polygon record, most of its bytes.
std::vector<float> PolygonMeasures(const TMesh& mesh, int32_t threads) {
  std::vector<float> measure(static_cast<size_t>(std::max(mesh.PolygonCount, 0)));
  ParallelFor(threads, mesh.PolygonCount, 4096, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      const TVertex* v = mesh.Polygons[i].Vertices;
      measure[i] = SubdivisionMeasure(v[0].Position, v[1].Position, v[2].Position);
    }
  });
  return measure;
}

// The sum stays in polygon order, so the threshold is the same bit for bit
// for any thread count.
float ThresholdOf(const std::vector<float>& measure) {
  float sum = 0.0f;
  for (float m : measure) sum += m;
  return sum / kSubdivisionShare;
}

}  // namespace

float SubdivisionThreshold(const TMesh& mesh) {
  return ThresholdOf(PolygonMeasures(mesh, 1));
}

void CountSubdivided(TVector a, TVector b, TVector c, int32_t depth, float threshold,
                     int64_t& count) {
  if (!Splits(a, b, c, depth, threshold)) {
    ++count;
    return;
  }
  TVector ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
  CountSubdivided(a, ca, ab, depth + 1, threshold, count);
  CountSubdivided(b, ab, bc, depth + 1, threshold, count);
  CountSubdivided(c, bc, ca, depth + 1, threshold, count);
  CountSubdivided(ab, bc, ca, depth + 1, threshold, count);
}

TD3DVertex MidVertex(const TD3DVertex& p, const TD3DVertex& q) {
  TD3DVertex m{};
  m.Position = Midpoint(p.Position, q.Position);
  m.Normal = VecAdd(p.Normal, q.Normal);
  m.U = (p.U + q.U) * 0.5f;
  m.V = (p.V + q.V) * 0.5f;
  return m;
}

TRGB VertexRadiance(const TGridPhotonMap& grid, const TD3DVertex& vertex) {
  return GridIrradiance(grid, vertex.Position, VecNormalize(vertex.Normal));
}

void EmitSubdivided(const TScene& scene, const TD3DVertex& p0, const TD3DVertex& p1,
                    const TD3DVertex& p2, int32_t depth, float threshold, int64_t& count,
                    std::vector<TD3DVertex>& vertices) {
  if (Splits(p0.Position, p1.Position, p2.Position, depth, threshold)) {
    TD3DVertex m01 = MidVertex(p0, p1), m12 = MidVertex(p1, p2), m20 = MidVertex(p2, p0);
    EmitSubdivided(scene, p0, m01, m20, depth + 1, threshold, count, vertices);
    EmitSubdivided(scene, p1, m12, m01, depth + 1, threshold, count, vertices);
    EmitSubdivided(scene, p2, m20, m12, depth + 1, threshold, count, vertices);
    EmitSubdivided(scene, m01, m12, m20, depth + 1, threshold, count, vertices);
    return;
  }
  if (count + 3 > static_cast<int64_t>(vertices.size())) return;
  for (const TD3DVertex* p : {&p0, &p1, &p2}) {
    TD3DVertex v = *p;
    v.Radiance = StoredVertexRadiance(scene.GridPhotonMap, v);
    vertices[count++] = v;
  }
}

TRGB StoredVertexRadiance(const TGridPhotonMap& grid, const TD3DVertex& vertex) {
  TRGB e = VertexRadiance(grid, vertex);
  return {static_cast<float>(e.R / kPi * 2), static_cast<float>(e.G / kPi * 2),
          static_cast<float>(e.B / kPi * 2)};
}

void SetVertexRadiance(const TMesh& mesh, const TGridPhotonMap& grid, int32_t threads,
                       TRadianceVertices& vertices) {
  size_t first = 0;
  for (size_t m = 0; m < vertices.TriangleCounts.size(); ++m) {
    const size_t count = static_cast<size_t>(vertices.TriangleCounts[m]) * 3;
    if (Subdivides(mesh.Materials[m].Kind)) {
      TD3DVertex* v = vertices.Vertices.data() + first;
      ParallelFor(threads, static_cast<int64_t>(count), 4096, [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) v[k].Radiance = StoredVertexRadiance(grid, v[k]);
      });
    }
    first += count;
  }
}

bool BuildRadianceVertices(const TScene& scene, int32_t threads, TRadianceVertices& result,
                           std::string& error) {
  const TMesh& mesh = scene.Mesh;
  const TMaterialGroups groups = GroupByMaterial(mesh, threads);
  const std::vector<int32_t>& grouped = groups.Polygons;
  const std::vector<float> measure = PolygonMeasures(mesh, threads);
  const float threshold = ThresholdOf(measure);
  const int64_t total = static_cast<int64_t>(grouped.size());

  // Each polygon's triangles, then where they start: every polygon writes
  // its own part of the array, whichever thread splits it. The material
  // follows from the groups and the first split from the measure, so a
  // polygon that is not split is counted without reading its record.
  std::vector<int64_t> first(total + 1, 0);
  ParallelFor(threads, total, 64, [&](int64_t begin, int64_t end) {
    const std::vector<int64_t>& starts = groups.Starts;
    size_t m = std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin() - 1;
    for (int64_t i = begin; i < end; ++i) {
      while (starts[m + 1] <= i) ++m;
      int64_t count = 1;
      if (Subdivides(mesh.Materials[m].Kind) && SplitsMeasure(measure[grouped[i]], 0, threshold)) {
        const TVertex* v = mesh.Polygons[grouped[i]].Vertices;
        count = 0;
        CountSubdivided(v[0].Position, v[1].Position, v[2].Position, 0, threshold, count);
      }
      first[i + 1] = count;
    }
  });
  for (int64_t i = 0; i < total; ++i) first[i + 1] += first[i];
  const int64_t triangles = first[total];
  // Triangle counts are 32-bit in the GPU mesh.
  if (triangles > std::numeric_limits<int32_t>::max() / 3) {
    error = "The radiance mesh would have " + std::to_string(triangles) +
            " triangles, more than it can hold";
    return false;
  }
  try {
    result.Vertices.assign(static_cast<size_t>(triangles) * 3, TD3DVertex{});
  } catch (const std::bad_alloc&) {
    error =
        "Not enough memory for the radiance mesh of " + std::to_string(triangles) + " triangles";
    return false;
  }
  result.TriangleCounts.assign(mesh.MaterialCount, 0);
  for (int32_t m = 0; m < mesh.MaterialCount; ++m)
    result.TriangleCounts[m] =
        static_cast<int32_t>(first[groups.Starts[m + 1]] - first[groups.Starts[m]]);

  TProgress progress{"Creating Radiance Mesh..."};
  // The loop runs over the triangles, each chunk emitting the polygons whose
  // first triangle falls in it: a wall split into thousands of triangles and
  // a run of unsplit polygons take about as long, where chunks of polygons
  // left one thread with all the walls.
  auto polygonOf = [&](int64_t triangle) {
    return std::upper_bound(first.begin(), first.end(), triangle) - first.begin() - 1;
  };
  ParallelForWithProgress(
      threads, triangles, kEmitGrain, 100,
      [&](int64_t begin, int64_t end) {
        int64_t i = std::lower_bound(first.begin(), first.end() - 1, begin) - first.begin();
        for (; i < total && first[i] < end; ++i) {
          const TPolygon& p = mesh.Polygons[grouped[i]];
          TD3DVertex corners[3];
          for (int k = 0; k < 3; ++k) corners[k] = MeshVertex(p.Vertices[k]);
          int64_t written = first[i] * 3;
          if (Subdivides(mesh.Materials[p.Material].Kind)) {
            EmitSubdivided(scene, corners[0], corners[1], corners[2], 0, threshold, written,
                           result.Vertices);
          } else {
            for (const TD3DVertex& v : corners) result.Vertices[written++] = v;
          }
        }
      },
      [&](int64_t done) {
        // As if after each polygon, in order: its index of the total.
        const int64_t last = done > 0 ? polygonOf(done - 1) : 0;
        ShowProgress(progress,
                     ProgressPercent(static_cast<double>(last), static_cast<double>(total)));
      });
  return true;
}
