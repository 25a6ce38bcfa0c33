/*
 * Turns a parsed MQO model into triangles, materials, images and a light table. BuildMesh drives
 * the work: materials and their images come first, because building a face looks up whether its
 * material has a bump image. Each object's faces are then built and smoothed together, so normals
 * blend within an object but not across two. The light table comes last, since it needs the
 * finished edges and material kinds. Polygons of all objects lie in one array, each object
 * starting at a running offset.
 */
#include "scene/mesh.h"

#include <cmath>

#include "math/constants.h"
#include "scene/mqo.h"
#include "scene/mqoz.h"
#include "scene/texture.h"

namespace {

constexpr float kGlassIor = 1.7f;

// Two parallel lists: entry i of Names belongs to entry i of Images, so both must grow together.
struct TImageLists {
  std::vector<THDRImage>& Images;
  std::vector<std::string>& Names;
};

// Fills the next slot of one image list.
int32_t AddImage(const TTextureSource& source, const std::string& name, TImageLists lists,
                 TTextureCache& cache, std::vector<std::string>& warnings, int32_t& not_found) {
  // The slot is taken even when loading fails, which keeps the lists aligned; the material then
  // refers to an empty image. The returned index is the list size before the append.
  int32_t e = static_cast<int32_t>(lists.Names.size());
  std::string path, error;
  THDRImage& image = lists.Images.emplace_back();
  TTextureResult result = LoadTexture(source, name, image, path, error, cache);
  lists.Names.push_back(path);
  if (result == trNotFound) {
    ++not_found;
    warnings.push_back(path + ": texture not found; the surface stays untextured");
  } else if (result == trNotRead) {
    warnings.push_back(error + "; the surface stays untextured");
  }
  return e;
}

// Materials are appended in file order because faces refer to them by that index. One cache serves
// the diffuse, alpha and bump lists, so a file used in several roles can still be shared.
void BuildMaterials(const TMQOFile& file, const TTextureSource& source, TMesh& mesh,
                    std::vector<std::string>& warnings, int32_t& not_found) {
  mesh.MaterialCount = file.MaterialCount;
  mesh.Materials.clear();
  TImageLists textures{mesh.Textures, mesh.TextureNames};
  TImageLists alphas{mesh.AlphaTextures, mesh.AlphaTextureNames};
  TImageLists bumps{mesh.BumpTextures, mesh.BumpTextureNames};
  TTextureCache cache;
  auto add = [&](const std::string& name, TImageLists lists) {
    return AddImage(source, name, lists, cache, warnings, not_found);
  };
  for (const TMQOMaterial& m : file.Materials) {
    TMaterial mat = MaterialFromMQO(m);
    if (!m.Tex.empty()) mat.TexIndex = add(m.Tex, textures);
    if (!m.Aplane.empty()) mat.AlphaIndex = add(m.Aplane, alphas);
    if (!m.Bump.empty()) mat.BumpIndex = add(m.Bump, bumps);
    mesh.Materials.push_back(mat);
  }
  mesh.TextureCount = static_cast<int32_t>(mesh.Textures.size());
  mesh.AlphaTextureCount = static_cast<int32_t>(mesh.AlphaTextures.size());
  mesh.BumpTextureCount = static_cast<int32_t>(mesh.BumpTextures.size());
}

bool HasBump(const TMesh& mesh, const TPolygon& p) {
  return mesh.Materials[p.Material].BumpIndex != -1;
}

// Corners, edges, face normal and (for bump materials) face tangents.
void BuildFace(const TMQOObject& obj, const TMQOFace& face, float scale, const TMesh& mesh,
               TPolygon& p) {
  p.Material = face.Material;
  for (int k = 0; k < 3; ++k) {
    const TVector& v = obj.Vertices[face.Verts[k]];
    // Negating z mirrors the model, so the cross product below gives the opposite of the mirrored
    // file normal.
    p.Vertices[k].Position = VecScale(VecSet(v.X, v.Y, -v.Z), scale);
    p.Vertices[k].TexCoord = VecSet(face.U[k], face.V[k], 0.0f);
  }
  p.Edge1 = VecSub(p.Vertices[1].Position, p.Vertices[0].Position);
  p.Edge2 = VecSub(p.Vertices[2].Position, p.Vertices[0].Position);
  p.FaceNormal = VecNormalize(VecCross(p.Edge1, p.Edge2));
  if (!HasBump(mesh, p)) return;
  // The combination along which U does not change: its U difference is (U1 - U0)(U2 - U0) - (U2 -
  // U0)(U1 - U0) = 0. With U = 0, 1, 0 at the corners it is -Edge2.
  TVector a =
      VecSub(VecScale(p.Edge1, face.U[2] - face.U[0]), VecScale(p.Edge2, face.U[1] - face.U[0]));
  p.FaceTangent = VecNormalize(a);
  p.FaceBinormal = VecNormalize(VecCross(p.FaceNormal, VecNormalize(a)));
}

// For each vertex the object's faces that name it, in face order (a face that
// names a vertex twice is listed twice): faces of vertex i are
// items[start[i] .. start[i + 1]).
struct TAdjacency {
  std::vector<int32_t> start, items;
};

// A counting sort. Faces (0,1,2) and (0,2,3) first give start = 0,2,1,2,1, which the running sum
// turns into 0,2,3,5,6; vertex 2 then owns items[3 .. 5), faces 0 and 1.
TAdjacency BuildAdjacency(const TMQOObject& obj) {
  TAdjacency adj;
  adj.start.assign(obj.Vertices.size() + 1, 0);
  for (const TMQOFace& f : obj.Faces)
    for (int32_t v : f.Verts) ++adj.start[v + 1];
  for (size_t i = 1; i < adj.start.size(); ++i) adj.start[i] += adj.start[i - 1];
  adj.items.resize(adj.start.back());
  // Filling advances a copy, so that start keeps the beginning of each range.
  std::vector<int32_t> cursor(adj.start.begin(), adj.start.end() - 1);
  for (int32_t f = 0; f < static_cast<int32_t>(obj.Faces.size()); ++f)
    for (int32_t v : obj.Faces[f].Verts) adj.items[cursor[v]++] = f;
  return adj;
}

// Equal-weight sums of the normals (and tangents) of the faces around each
// corner whose normal is within the facet angle of this face's normal. The
// face itself always counts, so a facet of 0 gives flat shading instead of
// leaving the corner to rounding.
void SmoothObject(const TMQOObject& obj, int32_t first, TMesh& mesh) {
  // The sums add onto what the corners already hold, so this must run once on freshly built
  // polygons. All faces of the object must be built before it, as a corner reads the normals of
  // its neighbours.
  TAdjacency adj = BuildAdjacency(obj);
  // Angles are compared through their cosines: a facet of 60 gives t = 0.5, so a neighbour turned
  // by 45 degrees (0.707) counts and one turned by 90 (0) does not.
  float t = static_cast<float>(std::cos(obj.Facet * kPi / 180.0));
  for (int32_t o = 0; o < obj.FaceCount; ++o) {
    TPolygon& p = mesh.Polygons[first + o];
    bool bump = HasBump(mesh, p);
    for (int k = 0; k < 3; ++k) {
      TVertex& corner = p.Vertices[k];
      int32_t v = obj.Faces[o].Verts[k];
      for (int32_t j = adj.start[v]; j < adj.start[v + 1]; ++j) {
        int32_t f = adj.items[j];
        const TPolygon& q = mesh.Polygons[first + f];
        // Written as a negated test so that a neighbour whose dot product is NaN is left out too.
        if (f != o && !(VecDot(q.FaceNormal, p.FaceNormal) > t)) continue;
        corner.Normal = VecAdd(corner.Normal, q.FaceNormal);
        if (!bump) continue;
        corner.Tangent = VecAdd(corner.Tangent, q.FaceTangent);
        corner.Binormal = VecAdd(corner.Binormal, q.FaceBinormal);
      }
    }
  }
  for (int32_t o = 0; o < obj.FaceCount; ++o) {
    TPolygon& p = mesh.Polygons[first + o];
    bool bump = HasBump(mesh, p);
    for (TVertex& corner : p.Vertices) {
      corner.Normal = VecNormalize(corner.Normal);
      if (!bump) continue;
      corner.Tangent = VecNormalize(corner.Tangent);
      corner.Binormal = VecNormalize(corner.Binormal);
    }
  }
}

}  // namespace

// The tests run in order of precedence: transparency beats emission, and emission beats the
// specular choice. Emission needs exactly 1; other values fall through. Spc only selects the kind
// and does not scale the reflectance.
TMaterial MaterialFromMQO(const TMQOMaterial& m) {
  TRGB col = RGBSet(m.Col.R, m.Col.G, m.Col.B);
  float alpha = m.Col.A;
  const TRGB white = RGBSet(1.0f, 1.0f, 1.0f);
  // Alpha blends the glass colour from white towards the file's colour: a channel of 0.8 at alpha
  // 0.25 becomes 0.75 + 0.2 = 0.95, and alpha 0 gives clear white.
  if (alpha != 1.0f)
    return MakeGlass(RGBAdd(RGBScale(white, 1.0f - alpha), RGBScale(col, alpha)), kGlassIor);
  if (m.Emi == 1.0f) return MakeEmitter(RGBScale(col, m.Dif));
  if (m.Spc == 0.0f) return MakeDiffuse(col);
  if (m.Spc > 0.0f && m.Spc < 1.0f)
    return m.Power > 50.0f ? MakeCoated(col, white, kGlassIor)
                           : MakeGlossyCoated(col, white, m.Power, kGlassIor);
  return m.Power > 50.0f ? MakeMirror(col) : MakeGlossy(col, m.Power);
}

bool BuildMesh(const std::string& file, float scale, TMesh& mesh, std::string& error,
               std::vector<std::string>& warnings, TMQOStats* stats, int32_t largestImage) {
  FreeMesh(mesh);
  TMQOFile mqo;
  TMQOZ archive;
  if (!LoadMQO(file, mqo, error, &archive)) return false;
  warnings.insert(warnings.end(), mqo.Warnings.begin(), mqo.Warnings.end());
  TTextureSource source{file, archive.Zip ? &archive : nullptr, largestImage};
  // Must precede the copy into stats, because missing textures are counted into mqo.Stats here.
  BuildMaterials(mqo, source, mesh, warnings, mqo.Stats.TexturesNotFound);
  if (stats) {
    *stats = mqo.Stats;
    stats->Objects = mqo.ObjectCount;
  }

  int64_t count = 0;
  for (const TMQOObject& obj : mqo.Objects) count += obj.FaceCount;
  mesh.PolygonCount = static_cast<int32_t>(count);
  mesh.Polygons.assign(static_cast<size_t>(count), TPolygon());
  int32_t first = 0;
  for (const TMQOObject& obj : mqo.Objects) {
    for (int32_t o = 0; o < obj.FaceCount; ++o)
      BuildFace(obj, obj.Faces[o], scale, mesh, mesh.Polygons[first + o]);
    SmoothObject(obj, first, mesh);
    first += obj.FaceCount;
  }
  SetupLights(mesh);
  return true;
}

// Resets its tables first, so it can be called again after materials or polygons change.
// LightPolygons and LightCdf are sized for the whole mesh, but just the first LightCount entries
// are meaningful.
void SetupLights(TMesh& mesh) {
  mesh.LightPower.assign(mesh.MaterialCount, RGBSet(0.0f, 0.0f, 0.0f));
  mesh.LightPolygons.assign(mesh.PolygonCount, 0);
  mesh.LightCdf.assign(mesh.PolygonCount, 0.0f);
  mesh.LightCount = 0;
  std::vector<float> areas;
  std::vector<float> material_area(mesh.MaterialCount, 0.0f);
  float total = 0.0f;
  for (int32_t j = 0; j < mesh.PolygonCount; ++j) {
    const TPolygon& p = mesh.Polygons[j];
    if (mesh.Materials[p.Material].Kind != mkEmitter) continue;
    float area = VecLength(VecCross(p.Edge1, p.Edge2)) / 2.0f;
    areas.push_back(area);
    mesh.LightPolygons[mesh.LightCount++] = j;
    total += area;
    material_area[p.Material] += area;
  }
  // Avoids dividing by a zero total; LightCdf and LightPower then stay zero.
  if (mesh.LightCount == 0 || total == 0.0f) return;
  float sum = 0.0f;
  for (int32_t i = 0; i < mesh.LightCount; ++i) {
    // Emitters of area 1 and 3 get 0.25 and 1. Adding in the same order as for total makes the
    // last entry end at 1.
    sum += areas[i];
    mesh.LightCdf[i] = sum / total;
  }
  for (int32_t k = 0; k < mesh.MaterialCount; ++k)
    mesh.LightPower[k] = RGBScale(mesh.Materials[k].Emission, material_area[k] * 256.0f);
}

void TiltMesh(TMesh& mesh) {
  const double angle = 1.745328888888889e-05;  // 0.001 degrees with pi = 3.141592
  const float c = static_cast<float>(std::cos(angle));
  const float s = static_cast<float>(std::sin(angle));
  for (TPolygon& p : mesh.Polygons)
    for (TVertex& v : p.Vertices) {
      TVector& q = v.Position;
      // Both new coordinates need the old pair, hence the temporaries here and in the two turns
      // below. A point (100, 0, 0) ends with y near 0.0017 and z near -0.0017.
      float y = c * q.Y - s * q.Z, z = s * q.Y + c * q.Z;
      q.Y = y;
      q.Z = z;
      float x = c * q.X + s * q.Z;
      q.Z = -s * q.X + c * q.Z;
      q.X = x;
      x = c * q.X - s * q.Y;
      q.Y = s * q.X + c * q.Y;
      q.X = x;
    }
}

void FreeMesh(TMesh& mesh) {
  mesh = TMesh();
}
