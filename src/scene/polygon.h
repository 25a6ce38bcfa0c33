#pragma once
// One triangle of the mesh, and the barycentric interpolation of its corner
// attributes with the weights of the last successful ray test against it.

#include <cstdint>

#include "math/bbox.h"
#include "scene/vertex.h"

struct TPolygon {
  TVertex Vertices[3];
  TVector Edge1{};  // p1 - p0
  TVector Edge2{};  // p2 - p0
  TVector FaceNormal{};
  TVector FaceTangent{};
  TVector FaceBinormal{};
  float BaryU = 0.0f;  // weights of corners 1 and 2, written by ray tests
  float BaryV = 0.0f;
  TBBox Bounds{};  // filled by the grid build
  int32_t Material = 0;
};

// A0 + BaryU (A1 - A0) + BaryV (A2 - A0) of a corner attribute.
inline TVector InterpolateCorners(const TPolygon& p, TVector a0, TVector a1, TVector a2) {
  return VecAdd(a0, VecAdd(VecScale(VecSub(a1, a0), p.BaryU), VecScale(VecSub(a2, a0), p.BaryV)));
}

inline TVector InterpolateNormal(const TPolygon& p) {
  return VecNormalize(
      InterpolateCorners(p, p.Vertices[0].Normal, p.Vertices[1].Normal, p.Vertices[2].Normal));
}
inline TVector InterpolateTangent(const TPolygon& p) {
  return VecNormalize(
      InterpolateCorners(p, p.Vertices[0].Tangent, p.Vertices[1].Tangent, p.Vertices[2].Tangent));
}
inline TVector InterpolateBinormal(const TPolygon& p) {
  return VecNormalize(InterpolateCorners(p, p.Vertices[0].Binormal, p.Vertices[1].Binormal,
                                         p.Vertices[2].Binormal));
}
inline TVector InterpolateTexCoord(const TPolygon& p) {
  return InterpolateCorners(p, p.Vertices[0].TexCoord, p.Vertices[1].TexCoord,
                            p.Vertices[2].TexCoord);
}
