#include "gpu/d3d_mesh.h"

#include <cstring>
#include <tuple>

#include "gpu/direct3d.h"
#include "gpu/gl_names.h"
#include "gpu/matrix.h"
#include "gpu/radiance_mesh.h"
#include "gpu_fixture.h"

namespace {

// Polygon i of the mesh has corner k at (i, k, 0.5), normal (0, 0, -1) and
// texture coordinate (k / 4, i / 1000).
TPolygon Triangle(int32_t index, int32_t material) {
  TPolygon p;
  for (int k = 0; k < 3; ++k) {
    p.Vertices[k].Position = {float(index), float(k), 0.5f};
    p.Vertices[k].Normal = {0, 0, -1};
    p.Vertices[k].TexCoord = {k / 4.0f, index / 1000.0f, 0};
  }
  p.Material = material;
  return p;
}

std::vector<TD3DVertex> ReadBuffer(const TVertexBuffer& buffer) {
  std::vector<TD3DVertex> vertices(kMeshBufferBytes / sizeof(TD3DVertex));
  glGetNamedBufferSubData(GlName(buffer.Name), buffer.Offset, kMeshBufferBytes, vertices.data());
  return vertices;
}

// The corners that the indexed copy of a material draws, in order.
std::vector<TD3DVertex> IndexedCorners(const TIndexedTriangles& t) {
  std::vector<uint32_t> indices(t.Indices.Count);
  glGetNamedBufferSubData(GlName(t.Indices.Name), 0, indices.size() * 4, indices.data());
  std::vector<TD3DVertex> vertices(t.Vertices.Data.size() / sizeof(TD3DVertex));
  glGetNamedBufferSubData(GlName(t.Vertices.Name), t.Vertices.Offset, t.Vertices.Data.size(),
                          vertices.data());
  std::vector<TD3DVertex> corners;
  for (uint32_t i : indices) corners.push_back(vertices.at(i));
  return corners;
}

// 2 x 3 pixels as loading decodes them: red, green / blue, white / black,
// grey.
THDRImage Picture() {
  THDRImage image;
  SetImageSize(2, 3, image);
  const TRGB colours[3][2] = {{{1, 0, 0}, {0, 1, 0}},
                              {{0, 0, 1}, {1, 1, 1}},
                              {{0, 0, 0}, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f}}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) image.Pixels[x][y] = colours[y][x];
  return image;
}

class D3DMeshTest : public GpuTest {
 protected:
  void TearDown() override {
    ReleaseD3DMesh(d3d_);
    GpuTest::TearDown();
  }

  // One material with the given texture.
  static TMesh OneTexturedMaterial(const THDRImage& texture) {
    TMesh mesh;
    mesh.TextureNames = {"texture.bmp"};
    mesh.Textures = {texture};
    mesh.Materials.resize(1);
    mesh.Materials[0].TexIndex = 0;
    mesh.MaterialCount = 1;
    return mesh;
  }

  TD3DMesh d3d_;
};

}  // namespace

// Material 0 gets 64 triangles, material 1 gets 65, material 2 none (with a
// texture), material 3 two (with a texture loading could not read), material
// 4 one (whose slot shares material 2's pixels, as loading gives materials
// naming one file); polygons of different materials interleave.
TEST_F(D3DMeshTest, GroupsTrianglesByMaterialIntoBuffersOf64) {
  TMesh mesh;
  mesh.TextureNames = {"texture.bmp", "missing.bmp", "TEXTURE.BMP"};
  mesh.Textures = {Picture(), THDRImage{}, THDRImage{}};
  mesh.Textures[2] = mesh.Textures[0];
  mesh.Materials.resize(5);
  mesh.Materials[2].TexIndex = 0;
  mesh.Materials[3].TexIndex = 1;
  mesh.Materials[4].TexIndex = 2;
  mesh.MaterialCount = 5;
  std::vector<int32_t> materialOf;
  for (int i = 0; i < 64 + 65 + 2 + 1; ++i) {
    int32_t m = i < 128 ? i % 2 : (i == 128 ? 1 : (i < 131 ? 3 : 4));
    mesh.Polygons.push_back(Triangle(i, m));
    materialOf.push_back(m);
  }
  mesh.PolygonCount = static_cast<int32_t>(mesh.Polygons.size());
  d3d_ = CreateD3DMesh(mesh, Device());

  EXPECT_EQ(d3d_.Stride, 44);
  EXPECT_EQ(d3d_.MaterialCount, 5);
  EXPECT_EQ(d3d_.BufferCounts, (std::vector<int32_t>{2, 2, 1, 1, 1}));
  EXPECT_EQ(d3d_.TriangleCounts,
            (std::vector<std::vector<int32_t>>{{64, 0}, {64, 1}, {0}, {2}, {1}}));
  for (int32_t m = 0; m < 5; ++m) {
    std::vector<int32_t> expected;  // the material's polygons in index order
    for (int32_t i = 0; i < mesh.PolygonCount; ++i)
      if (materialOf[i] == m) expected.push_back(i);
    size_t next = 0;
    // The indexed copy that the passes draw holds the same corners in the
    // same order: buffer b's triangles from index 3 x 64 x b on.
    std::vector<TD3DVertex> indexed = IndexedCorners(d3d_.Indexed[m]);
    ASSERT_EQ(indexed.size(), 3 * expected.size());
    for (int32_t b = 0; b < d3d_.BufferCounts[m]; ++b) {
      ASSERT_EQ(d3d_.VertexBuffers[m][b].Data.size(), 8448u);
      std::vector<TD3DVertex> vertices = ReadBuffer(d3d_.VertexBuffers[m][b]);
      for (int32_t i = 0; i < 3 * d3d_.TriangleCounts[m][b]; ++i)
        EXPECT_EQ(std::memcmp(&indexed[3 * 64 * b + i], &vertices[i], sizeof(TD3DVertex)), 0);
      for (int32_t t = 0; t < d3d_.TriangleCounts[m][b]; ++t, ++next)
        for (int k = 0; k < 3; ++k) {
          const TD3DVertex& v = vertices[t * 3 + k];
          ASSERT_LT(next, expected.size());
          ASSERT_EQ(v.Position.X, float(expected[next])) << "material " << m << " buffer " << b;
          ASSERT_EQ(v.Position.Y, float(k));
          EXPECT_EQ(v.Normal.Z, -1.0f);
          EXPECT_EQ(v.U, k / 4.0f);
          EXPECT_EQ(v.V, expected[next] / 1000.0f);
          EXPECT_EQ(v.Radiance.R + v.Radiance.G + v.Radiance.B, 0.0f);
        }
    }
    EXPECT_EQ(next, expected.size()) << "material " << m;
  }

  // Textures: uploaded for the material without polygons, empty for the
  // unread file, and uploaded once for the two slots sharing pixels; the
  // shared texture is released once.
  EXPECT_EQ(d3d_.Textures[0].Name, TTextureId::None);
  EXPECT_NE(d3d_.Textures[2].Name, TTextureId::None);
  EXPECT_EQ(d3d_.Textures[3].Name, TTextureId::None);
  EXPECT_EQ(d3d_.Textures[4].Name, d3d_.Textures[2].Name);
  GLuint shared = GlName(d3d_.Textures[2].Name);
  ReleaseD3DMesh(d3d_);
  EXPECT_FALSE(glIsTexture(shared));
}

// The image keeps its rows (top first) and colours, with a full mip chain.
TEST_F(D3DMeshTest, TexturesComeFromTheDecodedImagesWithAFullMipChain) {
  TMesh mesh = OneTexturedMaterial(Picture());
  d3d_ = CreateD3DMesh(mesh, Device());
  const TTexture& t = d3d_.Textures[0];
  ASSERT_EQ(t.Width, 2);
  ASSERT_EQ(t.Height, 3);
  EXPECT_EQ(t.Levels, 2);
  std::vector<float> rgba = ReadSurface(GetSurfaceLevel(t));
  const float expected[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[i * 4 + c], expected[i][c]) << "texel " << i;
  EXPECT_NEAR(rgba[5 * 4], 128 / 255.0f, 1e-6);
}

// A material whose texture could not be read is still drawn by the textured
// programs: the empty slot samples as (0, 0, 0, 1).
TEST_F(D3DMeshTest, MaterialWithAnUnreadableTextureStillDraws) {
  TMesh mesh = OneTexturedMaterial(THDRImage{});
  TPolygon p = Triangle(0, 0);
  p.Vertices[0].Position = {-1, -1, 0.5f};
  p.Vertices[1].Position = {-1, 3, 0.5f};
  p.Vertices[2].Position = {3, -1, 0.5f};
  mesh.Polygons = {p};
  d3d_ = CreateD3DMesh(mesh, Device());
  ASSERT_EQ(d3d_.Textures[0].Name, TTextureId::None);

  TVertexShader vs = LoadVertexShader("SimpleTex.vsh", Device());
  TPixelShader ps = LoadPixelShader("SimpleTex.psh", Device());
  std::array<TVertexElement, 5> elements = MeshVertexElements();
  TVertexDeclaration declaration = CreateVertexDeclaration(elements.data());
  TTexture target;
  TSurface surface = FloatTarget(target, 4, 4);
  TMatrix identity = MatrixIdentity();
  SetVertexShaderConstantF(Device(), 0, &identity.m[0][0], 4);
  SetPixelConstant(0, 0.5f, 0.5f, 0.5f, 1.0f);
  SetPixelConstant(1, 0.25f, 0.5f, 0.75f, 1.0f);
  SetVertexDeclaration(Device(), declaration);
  SetVertexShader(Device(), &vs);
  SetPixelShader(Device(), &ps);
  SetTexture(Device(), 0, &d3d_.Textures[0]);
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  SetStreamSource(Device(), &d3d_.VertexBuffers[0][0], 0, d3d_.Stride);
  ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleList, 0, d3d_.TriangleCounts[0][0]));
  std::vector<float> rgba = ReadSurface(surface);
  EXPECT_EQ(rgba[0], 0.25f);
  EXPECT_EQ(rgba[1], 0.5f);
  EXPECT_EQ(rgba[2], 0.75f);
  EXPECT_EQ(rgba[3], 2.0f);
  ReleaseShader(vs);
  ReleaseShader(ps);
  ReleaseTexture(target);
}

TEST_F(D3DMeshTest, ReleaseEmptiesTheRecordAndCanBeRepeated) {
  TMesh mesh;
  mesh.Materials.resize(2);
  mesh.MaterialCount = 2;
  mesh.Polygons = {Triangle(0, 1)};
  d3d_ = CreateD3DMesh(mesh, Device());
  ReleaseD3DMesh(d3d_);
  EXPECT_TRUE(d3d_.VertexBuffers.empty() && d3d_.BufferCounts.empty() &&
              d3d_.TriangleCounts.empty() && d3d_.Indexed.empty() && d3d_.Materials.empty() &&
              d3d_.Textures.empty());
  EXPECT_EQ(d3d_.MaterialCount, 2);
  EXPECT_EQ(d3d_.Stride, 44);
  ReleaseD3DMesh(d3d_);
  EXPECT_EQ(d3d_.MaterialCount, 2);
}

// Layers are peeled in one pass over the radiance mesh when it has at most
// twice the scene mesh's triangles (a scene of small triangles that the
// subdivision leaves alone), and in two passes when it has more.
TEST_F(D3DMeshTest, LayersArePeeledInOnePassWhenTheRadianceMeshStaysSmall) {
  TMesh mesh;
  mesh.Materials.resize(2);
  mesh.MaterialCount = 2;
  for (int i = 0; i < 10; ++i) mesh.Polygons.push_back(Triangle(i, i % 2));
  mesh.PolygonCount = 10;
  d3d_ = CreateD3DMesh(mesh, Device());
  EXPECT_FALSE(d3d_.OnePassLayers);
  for (auto [first, second, onePass] : {std::tuple{5, 5, true}, {10, 10, true}, {10, 11, false}}) {
    TRadianceVertices built;
    built.TriangleCounts = {first, second};
    built.Vertices.resize(3 * static_cast<size_t>(first + second));
    for (size_t i = 0; i < built.Vertices.size(); ++i)
      built.Vertices[i].Position = {float(i / 3), float(i % 3), 0.5f};
    FillRadianceBuffers(Device(), built, d3d_);
    EXPECT_EQ(d3d_.OnePassLayers, onePass) << first + second << " triangles";
  }
}
