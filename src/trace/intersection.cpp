#include "trace/intersection.h"

#include <cmath>
#include <cstdint>

namespace {

// The slab of one axis between the box planes at offsets lo and hi from the
// origin. A direction component too small to invert is treated as 1e-30.
TInterval Slab(float lo, float hi, float direction) {
  if (std::fabs(direction) > 1e-30f) {
    float inv = 1.0f / direction;
    return IntervalMake(lo * inv, hi * inv);
  }
  return IntervalMake(lo * 1e30f, hi * 1e30f);
}

// Trunc(f) raised to 0 and lowered to n - 1; NaN goes to 0.
int32_t ClampedCell(float f, int32_t n) {
  if (!(f >= 1.0f)) return 0;
  if (f >= static_cast<float>(n)) return n - 1;
  return static_cast<int32_t>(f);
}

// Trunc(f) wrapped into 0 .. n - 1 so that the image repeats; n > 0.
int32_t WrapTexel(float f, int32_t n) {
  double k = std::trunc(static_cast<double>(f));
  if (!std::isfinite(k)) return 0;
  double m = std::fmod(std::fabs(k), static_cast<double>(n));
  int32_t r = static_cast<int32_t>(m);
  return k >= 0.0 ? r : (n - r) % n;
}

bool ValidImage(const std::vector<THDRImage>& images, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < images.size() && images[index].Width > 0 &&
         images[index].Height > 0;
}

float Absorption(float c) {
  return std::log(1.0f / (c + 1e-20f));
}

void ApplyTexture(const THDRImage& image, TVector uv, TMaterial& m) {
  int32_t px = WrapTexel(static_cast<float>(image.Width) * uv.X, image.Width);
  int32_t py = WrapTexel(static_cast<float>(image.Height) * uv.Y, image.Height);
  m.Diffuse = RGBMul(m.Diffuse, image.Pixels[px][py]);
  m.Sigma = {Absorption(m.Diffuse.R), Absorption(m.Diffuse.G), Absorption(m.Diffuse.B)};
}

// Difference of the heights at i + 1 and i - 1, one-sided at the edges. An
// image only one pixel across has no slope along that axis.
float HeightSlope(const THDRImage& image, int32_t px, int32_t py, bool alongX) {
  int32_t n = alongX ? image.Width : image.Height;
  if (n < 2) return 0.0f;
  int32_t i = alongX ? px : py;
  int32_t lo = i - 1, hi = i + 1;
  if (i == 0) {
    lo = 0;
    hi = 1;
  } else if (i == n - 1) {
    lo = n - 2;
    hi = n - 1;
  }
  if (alongX) return image.Pixels[hi][py].R - image.Pixels[lo][py].R;
  return image.Pixels[px][hi].R - image.Pixels[px][lo].R;
}

void ApplyBump(const TMesh& mesh, const TPolygon& polygon, TIntersection& hit) {
  TVector t = InterpolateTangent(polygon);
  TVector b = InterpolateBinormal(polygon);
  hit.TexCoord = InterpolateTexCoord(polygon);
  if (!ValidImage(mesh.BumpTextures, hit.Material.BumpIndex)) return;
  const THDRImage& image = mesh.BumpTextures[hit.Material.BumpIndex];
  int32_t px = WrapTexel(static_cast<float>(image.Width) * hit.TexCoord.X, image.Width);
  int32_t py = WrapTexel(static_cast<float>(image.Height) * hit.TexCoord.Y, image.Height);
  float dx = HeightSlope(image, px, py, true);
  float dy = HeightSlope(image, px, py, false);
  TVector g = VecNormalize({3.0f * dx, 1.0f, 3.0f * dy});
  TVector n = VecAdd(VecAdd(VecScale(t, g.X), VecScale(hit.Normal, g.Y)), VecScale(b, g.Z));
  hit.Normal = VecNormalize(n);
}

}  // namespace

void IntersectScene(const TRay& ray, TMesh& mesh, TIntersection& hit) {
  hit.Hit = false;
  hit.T = 1e30f;
  // A mesh that was never gridded (nothing loaded) has no cells to walk.
  const TVoxel& v = mesh.Voxel;
  if (v.NX <= 0 || v.NY <= 0 || v.NZ <= 0 ||
      v.CellStart.size() != static_cast<size_t>(v.NX) * v.NY * v.NZ + 1)
    return;
  TBoxEntry e = RayBoxEnter(ray, mesh.Bounds);
  if (e.Entered) TraverseGrid(ray, mesh, e, hit);
  if (!hit.Hit) return;

  const TPolygon& polygon = mesh.Polygons[hit.Polygon];
  hit.Point = RayPoint(ray, hit.T);
  hit.Normal = InterpolateNormal(polygon);
  if (hit.Material.TexIndex != -1) {
    hit.TexCoord = InterpolateTexCoord(polygon);
    if (ValidImage(mesh.Textures, hit.Material.TexIndex))
      ApplyTexture(mesh.Textures[hit.Material.TexIndex], hit.TexCoord, hit.Material);
  }
  if (hit.Material.BumpIndex != -1 && !ray.PhotonRay) ApplyBump(mesh, polygon, hit);
}

TBoxEntry RayBoxEnter(const TRay& ray, const TBBox& box) {
  TVector dmin = VecSub(box.Min, ray.Origin);
  TVector dmax = VecSub(box.Max, ray.Origin);
  TInterval x = Slab(dmin.X, dmax.X, ray.Direction.X);
  TInterval y = Slab(dmin.Y, dmax.Y, ray.Direction.Y);
  TInterval z = Slab(dmin.Z, dmax.Z, ray.Direction.Z);

  float tnear = (x.Near > y.Near && x.Near > z.Near) ? x.Near : (y.Near > z.Near ? y.Near : z.Near);
  float tfar = (x.Far < y.Far && x.Far < z.Far) ? x.Far : (y.Far < z.Far ? y.Far : z.Far);

  TBoxEntry e;
  if ((tnear < 0.0f && tfar < 0.0f) || tnear > tfar) return e;
  e.Entered = true;
  e.SlabNear = {x.Near, y.Near, z.Near};
  e.SlabWidth = {x.Far - x.Near, y.Far - y.Near, z.Far - z.Near};
  e.TNear = tnear;
  return e;
}

void TraverseGrid(const TRay& ray, TMesh& mesh, const TBoxEntry& e, TIntersection& hit) {
  const TVoxel& voxel = mesh.Voxel;
  const float dt[3] = {e.SlabWidth.X * mesh.InvCellCount.X, e.SlabWidth.Y * mesh.InvCellCount.Y,
                       e.SlabWidth.Z * mesh.InvCellCount.Z};
  float tcur = 0.0f;
  TVector p = ray.Origin;
  if (!(e.TNear < 0.0f)) {
    tcur = e.TNear;
    p = RayPoint(ray, e.TNear);
  }

  const float slabNear[3] = {e.SlabNear.X, e.SlabNear.Y, e.SlabNear.Z};
  const float direction[3] = {ray.Direction.X, ray.Direction.Y, ray.Direction.Z};
  const int32_t n[3] = {voxel.NX, voxel.NY, voxel.NZ};
  int32_t cell[3] = {ClampedCell((p.X - mesh.Bounds.Min.X) * mesh.CellsPerUnit.X, voxel.NX),
                     ClampedCell((p.Y - mesh.Bounds.Min.Y) * mesh.CellsPerUnit.Y, voxel.NY),
                     ClampedCell((p.Z - mesh.Bounds.Min.Z) * mesh.CellsPerUnit.Z, voxel.NZ)};
  float tmax[3];
  int32_t step[3], end[3];
  for (int a = 0; a < 3; ++a) {
    if (direction[a] >= 0.0f) {
      tmax[a] = slabNear[a] + static_cast<float>(cell[a] + 1) * dt[a];
      step[a] = 1;
      end[a] = n[a];
    } else {
      tmax[a] = slabNear[a] + static_cast<float>(n[a] - cell[a]) * dt[a];
      step[a] = -1;
      end[a] = -1;
    }
  }

  hit.Hit = false;
  hit.T = 1e30f;
  for (;;) {
    // On ties z wins over y and y over x.
    int a = (tmax[0] < tmax[1] && tmax[0] < tmax[2]) ? 0 : (tmax[1] < tmax[2] ? 1 : 2);
    float texit = tmax[a];
    int32_t c = VoxelCellIndex(voxel, cell[0], cell[1], cell[2]);
    if (voxel.CellStart[c + 1] > voxel.CellStart[c]) {
      IntersectCell(ray, mesh, cell[0], cell[1], cell[2], IntervalMake(tcur, texit), hit);
      if (hit.Hit) return;
    }
    tcur = texit;
    tmax[a] += dt[a];
    cell[a] += step[a];
    if (cell[a] == end[a]) return;
  }
}

void IntersectCell(const TRay& ray, TMesh& mesh, int32_t x, int32_t y, int32_t z, TInterval s,
                   TIntersection& hit) {
  TBBox sb = BBoxEmpty();
  BBoxExtend(sb, RayPoint(ray, s.Near));
  BBoxExtend(sb, RayPoint(ray, s.Far));
  hit.Hit = false;
  hit.T = 1e30f;

  TPolygonList list = VoxelCell(mesh.Voxel, x, y, z);
  for (int32_t i = 0; i < list.Count; ++i) {
    int32_t index = list.Items[i];
    TPolygon& polygon = mesh.Polygons[index];
    const TMaterial& m = mesh.Materials[polygon.Material];
    if (ray.PhotonRay && m.Kind == mkEmitter) continue;
    if (index == ray.IgnorePolygon) continue;
    const TBBox& b = polygon.Bounds;
    // Boxes that only touch are skipped.
    if (!(sb.Min.X < b.Max.X && sb.Max.X > b.Min.X && sb.Min.Y < b.Max.Y && sb.Max.Y > b.Min.Y &&
          sb.Min.Z < b.Max.Z && sb.Max.Z > b.Min.Z))
      continue;
    float t;
    if (RayTriangle(ray, polygon, m.Kind, t) && t < hit.T && s.Near < t && t <= s.Far) {
      hit.Hit = true;
      hit.T = t;
      hit.Polygon = index;
      hit.Material = m;
    }
  }
}

bool RayTriangle(const TRay& ray, TPolygon& polygon, uint8_t kind, float& t) {
  TVector p = VecCross(ray.Direction, polygon.Edge2);
  float det = VecDot(polygon.Edge1, p);
  TVector s = VecSub(ray.Origin, polygon.Vertices[0].Position);
  TVector q = VecCross(s, polygon.Edge1);
  float u, v;
  if (kind == mkGlass) {
    if (std::fabs(det) < 1e-30f) return false;
    float inv = 1.0f / det;
    u = VecDot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    v = VecDot(ray.Direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    t = VecDot(polygon.Edge2, q) * inv;
    if (t < 0.0f) return false;
  } else {
    // Only rays travelling against the face normal (det > 0) can hit.
    if (det <= 1e-30f) return false;
    float uu = VecDot(s, p);
    if (uu < 0.0f || uu > det) return false;
    float vv = VecDot(ray.Direction, q);
    if (vv < 0.0f || uu + vv > det) return false;
    float tt = VecDot(polygon.Edge2, q);
    if (tt < 0.0f) return false;
    float inv = 1.0f / det;
    u = uu * inv;
    v = vv * inv;
    t = tt * inv;
  }
  polygon.BaryU = u;
  polygon.BaryV = v;
  return true;
}
