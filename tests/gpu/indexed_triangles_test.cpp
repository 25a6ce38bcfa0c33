#include "gpu/indexed_triangles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

// Two triangles of a quad share an edge: its two corners are stored once.
// Corners at one place that differ in any attribute (the normal at a crease,
// the radiance of another material's copy) stay apart, so that welding never
// changes what a triangle draws.
TEST(WeldVertices, JoinsOnlyCornersEqualInEveryAttribute) {
  const TD3DVertex a{{0, 0, 0}, {0, 0, -1}, 0, 0, {0, 0, 0}};
  const TD3DVertex b{{1, 0, 0}, {0, 0, -1}, 1, 0, {0, 0, 0}};
  const TD3DVertex c{{0, 1, 0}, {0, 0, -1}, 0, 1, {0, 0, 0}};
  const TD3DVertex d{{1, 1, 0}, {0, 0, -1}, 1, 1, {0, 0, 0}};
  TD3DVertex creased = b;
  creased.Normal = {1, 0, 0};
  TD3DVertex brighter = c;
  brighter.Radiance = {0.5f, 0, 0};
  const TD3DVertex corners[] = {a, b, c, c, b, d, creased, d, brighter};
  std::vector<TD3DVertex> vertices;
  std::vector<uint32_t> indices;
  WeldVertices(corners, std::size(corners), vertices, indices);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 3, 5}));
  ASSERT_EQ(vertices.size(), 6u);
  for (size_t i = 0; i < std::size(corners); ++i)
    EXPECT_EQ(std::memcmp(&vertices[indices[i]], &corners[i], sizeof(TD3DVertex)), 0)
        << "corner " << i;
}
