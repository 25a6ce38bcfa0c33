/*
 * Enlarges an object in place: the originals stay at the front of the vertex and face arrays, and
 * piece s fills the block starting at s * n or s * f. The bits of s select entries of the list
 * that SetAxes builds, so each piece from 1 up is one combination of reflections.
 */
#include "scene/mqo_mirror.h"

#include <bit>
#include <utility>
#include <vector>

namespace {

float& Component(TVector& v, int axis) {
  return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z;
}

std::vector<int> SetAxes(int32_t axes) {
  std::vector<int> out;
  for (int a = 0; a < 3; ++a)
    if (axes & (1 << a)) out.push_back(a);
  return out;
}

}  // namespace

int32_t MirrorPieceCount(int32_t axes) {
  return 1 << SetAxes(axes).size();
}

int32_t AddMirrorPieces(TMQOObject& object, int32_t axes, TVector origin, bool connect) {
  // With axes 5 the list is {0, 2}, so s = 2 reflects Z alone.
  std::vector<int> set = SetAxes(axes);
  size_t pieces = size_t{1} << set.size();
  size_t n = object.Vertices.size(), f = object.Faces.size();
  object.Vertices.resize(n * pieces);
  object.Faces.resize(f * pieces);
  for (size_t s = 1; s < pieces; ++s) {
    for (size_t i = 0; i < n; ++i) {
      TVector v = object.Vertices[i];
      for (size_t j = 0; j < set.size(); ++j)
        if (s & (size_t{1} << j))
          Component(v, set[j]) = 2.0f * VecComponent(origin, set[j]) - VecComponent(v, set[j]);
      object.Vertices[s * n + i] = v;
    }
    // A vertex on a plane is its own image there: use the copy without that
    // reflection.
    auto image = [&](int32_t i) {
      // With connect, one axis and n = 8, vertex 3 maps to 11, or to 3 itself if it lies on the
      // plane; its copy stays in the array unused.
      size_t t = s;
      if (connect)
        for (size_t j = 0; j < set.size(); ++j)
          if (VecComponent(object.Vertices[i], set[j]) == VecComponent(origin, set[j]))
            t &= ~(size_t{1} << j);
      return static_cast<int32_t>(t * n + static_cast<size_t>(i));
    };
    bool reverse = std::popcount(s) % 2 == 1;
    for (size_t k = 0; k < f; ++k) {
      TMQOFace face = object.Faces[k];
      for (int32_t& v : face.Verts) v = image(v);
      // Swapping two corners turns the winding; the texture coordinates must move with them.
      if (reverse) {
        std::swap(face.Verts[1], face.Verts[2]);
        std::swap(face.U[1], face.U[2]);
        std::swap(face.V[1], face.V[2]);
      }
      object.Faces[s * f + k] = face;
    }
  }
  object.VertexCount = static_cast<int32_t>(object.Vertices.size());
  object.FaceCount = static_cast<int32_t>(object.Faces.size());
  return static_cast<int32_t>(pieces - 1);
}
