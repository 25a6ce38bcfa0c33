#include "trace/intersection.h"

#include <cmath>
#include <cstdint>

#include "trace/embree_scene.h"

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

// An image with pixels to read: present, not empty, and with a pixel array
// of its width and height.
bool ValidImage(const std::vector<THDRImage>& images, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= images.size()) return false;
  const THDRImage& image = images[index];
  return image.Width > 0 && image.Height > 0 && image.Pixels.Data &&
         image.Pixels.Columns == image.Width && image.Pixels.Rows == image.Height;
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
  TVector t = InterpolateTangent(polygon, hit.Bary);
  TVector b = InterpolateBinormal(polygon, hit.Bary);
  hit.TexCoord = InterpolateTexCoord(polygon, hit.Bary);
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

// One axis of the grid walk: the ray parameter of the next cell boundary,
// the step, and the index one past the last cell in that direction.
struct TAxisWalk {
  float TMax;
  int32_t Step, End;
};

TAxisWalk StartAxis(float direction, float slabNear, float dt, int32_t cell, int32_t n) {
  if (direction >= 0.0f) return {slabNear + static_cast<float>(cell + 1) * dt, 1, n};
  return {slabNear + static_cast<float>(n - cell) * dt, -1, -1};
}

}  // namespace

void IntersectScene(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  const TQueryTriangle* triangle = EmbreeNearestHit(ray, mesh, hit);
  if (!triangle) return;
  hit.Material = mesh.Materials[triangle->Material];
  ApplySurface(ray, mesh, hit);
}

void IntersectSceneGrid(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  hit.Hit = false;
  hit.T = 1e30f;
  // A mesh that was never gridded (nothing loaded) has no cells to walk.
  const TVoxel& v = mesh.Voxel;
  if (v.NX <= 0 || v.NY <= 0 || v.NZ <= 0 ||
      v.CellStart.size() != static_cast<size_t>(v.NX) * v.NY * v.NZ + 1)
    return;
  TBoxEntry e = RayBoxEnter(ray, mesh.Bounds);
  if (e.Entered) TraverseGrid(ray, mesh, e, hit);
  if (hit.Hit) CompleteHit(ray, mesh, hit);
}

void CompleteHit(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  hit.Point = RayPoint(ray, hit.T);
  hit.Normal = InterpolateNormal(mesh.Polygons[hit.Polygon], hit.Bary);
  ApplySurface(ray, mesh, hit);
}

void ApplySurface(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  // Only a texture or a bump to apply needs the polygon itself.
  if (hit.Material.TexIndex == -1 && (hit.Material.BumpIndex == -1 || ray.PhotonRay)) return;
  const TPolygon& polygon = mesh.Polygons[hit.Polygon];
  if (hit.Material.TexIndex != -1) {
    hit.TexCoord = InterpolateTexCoord(polygon, hit.Bary);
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

void TraverseGrid(const TRay& ray, const TMesh& mesh, const TBoxEntry& e, TIntersection& hit) {
  const TVoxel& voxel = mesh.Voxel;
  const float dtx = e.SlabWidth.X * mesh.InvCellCount.X;
  const float dty = e.SlabWidth.Y * mesh.InvCellCount.Y;
  const float dtz = e.SlabWidth.Z * mesh.InvCellCount.Z;
  float tcur = 0.0f;
  TVector p = ray.Origin;
  if (!(e.TNear < 0.0f)) {
    tcur = e.TNear;
    p = RayPoint(ray, e.TNear);
  }

  // Everything the walk reads lives in locals, so that the compiler can keep
  // it in registers across the calls into the cells.
  const TBBox& bounds = mesh.Bounds;
  int32_t x = ClampedCell((p.X - bounds.Min.X) * mesh.CellsPerUnit.X, voxel.NX);
  int32_t y = ClampedCell((p.Y - bounds.Min.Y) * mesh.CellsPerUnit.Y, voxel.NY);
  int32_t z = ClampedCell((p.Z - bounds.Min.Z) * mesh.CellsPerUnit.Z, voxel.NZ);
  TAxisWalk wx = StartAxis(ray.Direction.X, e.SlabNear.X, dtx, x, voxel.NX);
  TAxisWalk wy = StartAxis(ray.Direction.Y, e.SlabNear.Y, dty, y, voxel.NY);
  TAxisWalk wz = StartAxis(ray.Direction.Z, e.SlabNear.Z, dtz, z, voxel.NZ);
  const int32_t strideY = wy.Step * voxel.NX;
  const int32_t strideZ = wz.Step * voxel.NX * voxel.NY;
  const int32_t* cellStart = voxel.CellStart.data();
  int32_t c = VoxelCellIndex(voxel, x, y, z);

  hit.Hit = false;
  hit.T = 1e30f;
  for (;;) {
    // The axis of the next boundary; on ties z wins over y and y over x.
    int axis = 2;
    float texit = wz.TMax;
    if (wx.TMax < wy.TMax && wx.TMax < wz.TMax) {
      axis = 0;
      texit = wx.TMax;
    } else if (wy.TMax < wz.TMax) {
      axis = 1;
      texit = wy.TMax;
    }
    if (cellStart[c + 1] > cellStart[c]) {
      IntersectCell(ray, mesh, x, y, z, IntervalMake(tcur, texit), hit);
      if (hit.Hit) return;
    }
    tcur = texit;
    if (axis == 0) {
      wx.TMax += dtx;
      x += wx.Step;
      c += wx.Step;
      if (x == wx.End) return;
    } else if (axis == 1) {
      wy.TMax += dty;
      y += wy.Step;
      c += strideY;
      if (y == wy.End) return;
    } else {
      wz.TMax += dtz;
      z += wz.Step;
      c += strideZ;
      if (z == wz.End) return;
    }
  }
}

void IntersectCell(const TRay& ray, const TMesh& mesh, int32_t x, int32_t y, int32_t z, TInterval s,
                   TIntersection& hit) {
  TBBox sb = BBoxEmpty();
  BBoxExtend(sb, RayPoint(ray, s.Near));
  BBoxExtend(sb, RayPoint(ray, s.Far));
  hit.Hit = false;
  hit.T = 1e30f;

  TPolygonList list = VoxelCell(mesh.Voxel, x, y, z);
  // The triangles of a cell lie far apart in memory: ask for all of them at
  // once rather than waiting for each in turn.
  for (int32_t i = 0; i < list.Count; ++i) __builtin_prefetch(&mesh.Polygons[list.Items[i]].Bounds);
  for (int32_t i = 0; i < list.Count; ++i) {
    // The skips are independent of each other; the cheapest come first.
    int32_t index = list.Items[i];
    if (index == ray.IgnorePolygon) continue;
    const TPolygon& polygon = mesh.Polygons[index];
    const TBBox& b = polygon.Bounds;
    // Boxes that only touch are skipped.
    if (!(sb.Min.X < b.Max.X && sb.Max.X > b.Min.X && sb.Min.Y < b.Max.Y && sb.Max.Y > b.Min.Y &&
          sb.Min.Z < b.Max.Z && sb.Max.Z > b.Min.Z))
      continue;
    const TMaterial& m = mesh.Materials[polygon.Material];
    if (ray.PhotonRay && m.Kind == mkEmitter) continue;
    float t;
    TBarycentric bary;
    if (RayTriangle(ray, polygon, m.Kind, t, bary) && t < hit.T && s.Near < t && t <= s.Far) {
      hit.Hit = true;
      hit.T = t;
      hit.Polygon = index;
      hit.Bary = bary;
      hit.Material = m;
    }
  }
}
