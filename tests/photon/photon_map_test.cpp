#include "photon/photon_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "math/bbox.h"
#include "math/constants.h"

namespace {

TPhoton PhotonAt(TVector p, TVector dir = {0, 1, 0}, TRGB power = {1, 1, 1}) {
  TPhoton photon;
  photon.Position = p;
  photon.Direction = dir;
  photon.Normal = {0, 1, 0};
  photon.Power = power;
  return photon;
}

TPhotonMap MapOf(const std::vector<TPhoton>& photons, int32_t gather, float maxDist2) {
  TPhotonMap map = InitPhotonMap(static_cast<int32_t>(photons.size()), gather);
  std::copy(photons.begin(), photons.end(), map.Photons.begin());
  map.StoredPhotons = map.MaxPhotons;
  map.MaxDist2 = maxDist2;
  BalancePhotonMap(map);
  return map;
}

// Caustic radiance at p on an upward-facing surface; nn keeps the search.
TRGB RadianceAt(const TPhotonMap& map, TVector p, TRGB diffuse = {1, 1, 1},
                TNNPhoton* nn = nullptr) {
  TNNPhoton own = NearestSearch(map);
  return CausticRadiance(map, nn ? *nn : own, p, {0, 1, 0}, diffuse);
}

}  // namespace

TEST(PhotonMap, InitSizesTreeToTwiceThePowerOfTwoAboveTheSlots) {
  struct Case {
    int32_t slots, treeSize;
  } cases[] = {{0, 5}, {1, 5}, {2, 5}, {3, 9}, {4, 9}, {5, 17}, {300000, (1 << 20) + 1}};
  for (const Case& c : cases) {
    TPhotonMap map = InitPhotonMap(c.slots, 7);
    EXPECT_EQ(map.KdTree.Nodes.size(), static_cast<size_t>(c.treeSize)) << c.slots;
    EXPECT_EQ(map.KdTree.Splits.size(), map.KdTree.Nodes.size());
    EXPECT_TRUE(std::all_of(map.KdTree.Nodes.begin(), map.KdTree.Nodes.end(),
                            [](int32_t n) { return n == -2; }));
    EXPECT_EQ(map.Photons.size(), static_cast<size_t>(c.slots));
    EXPECT_EQ(NearestSearch(map).Index.size(), 8u);
    EXPECT_EQ(map.MaxDist2, 0.0f);
  }
}

TEST(PhotonMap, OneSlotIsALeafAtTheRoot) {
  TPhotonMap map = MapOf({PhotonAt({1, 2, 3})}, 1, 1.0f);
  EXPECT_EQ(map.KdTree.Nodes[1], 0);
}

TEST(PhotonMap, TwoPhotonsSplitWithTheMedianOnTheRight) {
  TPhotonMap map = MapOf({PhotonAt({5, 0, 0}), PhotonAt({2, 0, 0})}, 1, 1.0f);
  EXPECT_EQ(map.KdTree.Nodes[1], -1);
  EXPECT_EQ(map.KdTree.Axes[1], 0);
  EXPECT_EQ(map.KdTree.Splits[1], 5.0f);
  EXPECT_EQ(map.KdTree.Nodes[2], 1);  // the smaller coordinate on the left
  EXPECT_EQ(map.KdTree.Nodes[3], 0);
}

// The top levels are split before the threads take the subtrees: the tree
// is the same on any number of threads, for lists that end before there
// are subtrees for every thread, and with many equal coordinates and a NaN.
TEST(PhotonMap, BalanceIsTheSameForAnyThreadCount) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> few(0, 9);
  for (int32_t n : {1, 5, 5000}) {
    TPhotonMap map = InitPhotonMap(n, 10);
    for (TPhoton& photon : map.Photons)
      photon = PhotonAt({static_cast<float>(few(rng)), static_cast<float>(few(rng)), 0.5f});
    map.Photons[n / 2].Position.Y = NAN;
    TBalancedKdTree first;
    for (int32_t threads : {1, 2, 4, 16}) {
      BalancePhotonMap(map, threads);
      if (threads == 1) first = map.KdTree;
      EXPECT_TRUE(map.KdTree.Nodes == first.Nodes && map.KdTree.Axes == first.Axes &&
                  map.KdTree.Splits == first.Splits)
          << n << " photons, " << threads << " threads";
    }
  }
}

// Lists with many equal coordinates, in scrambled order: the photon at
// Count / 2 is the one a sort by (coordinate, index) puts there, with every
// photon before it ordered before it and every one after it after it.
TEST(PhotonMap, SelectMedianOrdersByCoordinateThenIndex) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> few(0, 6);
  for (int32_t n : {2, 3, 7, 64, 1000, 4097}) {
    std::vector<TNodeItem> items(n);
    for (int32_t i = 0; i < n; ++i) {
      int32_t index = (i * 7919) % n;
      items[i] = {{0, static_cast<float>(few(rng)), 0}, index};
    }
    SelectMedian({items.data(), n}, 1);
    auto before = [](const TNodeItem& a, const TNodeItem& b) {
      return a.Position.Y < b.Position.Y || (a.Position.Y == b.Position.Y && a.Index < b.Index);
    };
    const TNodeItem& median = items[n / 2];
    for (int32_t i = 0; i < n / 2; ++i) ASSERT_TRUE(before(items[i], median)) << n << " " << i;
    for (int32_t i = n / 2 + 1; i < n; ++i) ASSERT_TRUE(before(median, items[i])) << n << " " << i;
  }
}

// Equal positions are split by slot number, so the tree is the same however
// the selection arranges its lists.
TEST(PhotonMap, PhotonsAtOnePointFillTheLeavesInSlotOrder) {
  TPhotonMap map = MapOf({PhotonAt({1, 1, 1}), PhotonAt({1, 1, 1}), PhotonAt({1, 1, 1}),
                          PhotonAt({1, 1, 1}), PhotonAt({1, 1, 1})},
                         1, 1.0f);
  EXPECT_EQ(std::vector<int32_t>(map.KdTree.Nodes.begin() + 1, map.KdTree.Nodes.begin() + 16),
            (std::vector<int32_t>{-1, -1, -1, 0, 1, 2, -1, -2, -2, -2, -2, -2, -2, 3, 4}));
}

TEST(PhotonMap, BalancedTreeHoldsEverySlotOnceAndSplitsConsistently) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  std::vector<TPhoton> photons;
  for (int i = 0; i < 1000; ++i)
    photons.push_back(PhotonAt({coord(rng), coord(rng), 0.1f * coord(rng)}));
  for (int i = 0; i < 50; ++i) photons.push_back(PhotonAt({0.25f, 0.5f, 0.0f}));  // duplicates
  photons.resize(1100);  // zero slots at the origin
  TPhotonMap map = MapOf(photons, 1, 1.0f);

  std::vector<int> seen(photons.size(), 0);
  // Every photon below an inner node lies on its side of every split above it.
  std::function<void(int32_t, TBBox)> walk = [&](int32_t node, TBBox range) {
    int32_t n = map.KdTree.Nodes[node];
    if (n == -2) return;
    if (n >= 0) {
      ++seen[n];
      TVector p = map.Photons[n].Position;
      for (int a = 0; a < 3; ++a) {
        EXPECT_GE(VecComponent(p, a), VecComponent(range.Min, a));
        EXPECT_LE(VecComponent(p, a), VecComponent(range.Max, a));
      }
      return;
    }
    TBBox left = range, right = range;
    float s = map.KdTree.Splits[node];
    int axis = map.KdTree.Axes[node];
    (axis == 0 ? left.Max.X : axis == 1 ? left.Max.Y : left.Max.Z) = s;
    (axis == 0 ? right.Min.X : axis == 1 ? right.Min.Y : right.Min.Z) = s;
    walk(2 * node, left);
    walk(2 * node + 1, right);
  };
  walk(1, {{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}});
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
}

TEST(PhotonMap, NearestSearchMatchesBruteForce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(0.0f, 1.0f);
  std::vector<TPhoton> photons;
  for (int i = 0; i < 3000; ++i) photons.push_back(PhotonAt({coord(rng), coord(rng), coord(rng)}));
  for (int i = 0; i < 20; ++i) photons.push_back(photons[i * 7]);  // exact duplicates
  photons.resize(3100);                                            // zero slots

  struct Case {
    int32_t gather;
    float maxDist2;
  } cases[] = {{1, 0.05f}, {10, 0.01f}, {50, 0.02f}, {50, 0.0005f}, {200, 0.5f}};
  for (const Case& c : cases) {
    TPhotonMap map = MapOf(photons, c.gather, c.maxDist2);
    for (int q = 0; q < 40; ++q) {
      TVector query = q == 0 ? TVector{0.01f, 0, 0} : TVector{coord(rng), coord(rng), coord(rng)};
      std::vector<float> inside;
      for (const TPhoton& p : photons) {
        float d2 = VecLengthSq(VecSub(query, p.Position));
        if (d2 < c.maxDist2) inside.push_back(d2);
      }
      std::sort(inside.begin(), inside.end());

      TNNPhoton nn = NearestSearch(map);
      nn.Radius2 = c.maxDist2;
      LocatePhotons(map, nn, query, 1);
      std::vector<float> found(nn.Dist2.begin(), nn.Dist2.begin() + nn.Found);
      std::sort(found.begin(), found.end());
      for (int32_t k = 0; k < nn.Found; ++k) {
        const TPhoton& p = map.Photons[nn.Index[k]];
        EXPECT_EQ(VecLengthSq(VecSub(query, p.Position)), nn.Dist2[k]);
      }

      size_t k = std::min(inside.size(), static_cast<size_t>(c.gather));
      ASSERT_EQ(found, std::vector<float>(inside.begin(), inside.begin() + k))
          << "gather " << c.gather << " query " << q;
      // The radius shrinks to the k-th distance only when more than k were in reach.
      float radius = inside.size() > k ? inside[k - 1] : c.maxDist2;
      EXPECT_EQ(nn.Radius2, radius);
    }
  }
}

// A photon with a NaN coordinate cannot be ordered; balancing must still
// place every slot once and leave the others findable.
TEST(PhotonMap, PhotonsWithANaNCoordinateDoNotUpsetTheTree) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> coord(0.0f, 1.0f);
  std::vector<TPhoton> photons;
  for (int i = 0; i < 500; ++i) photons.push_back(PhotonAt({coord(rng), coord(rng), coord(rng)}));
  for (int i = 0; i < 500; i += 7) photons[i].Position.X = std::nanf("");
  TPhotonMap map = MapOf(photons, 5, 0.05f);

  std::vector<int> seen(photons.size(), 0);
  for (int32_t n : map.KdTree.Nodes)
    if (n >= 0) ++seen[n];
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; }));
  for (int q = 0; q < 20; ++q) {
    TVector query{coord(rng), coord(rng), coord(rng)};
    std::vector<float> inside;
    for (const TPhoton& p : photons) {
      float d2 = VecLengthSq(VecSub(query, p.Position));
      if (d2 < 0.05f) inside.push_back(d2);
    }
    std::sort(inside.begin(), inside.end());
    inside.resize(std::min<size_t>(inside.size(), 5));
    TNNPhoton nn = NearestSearch(map);
    nn.Radius2 = 0.05f;
    LocatePhotons(map, nn, query, 1);
    std::vector<float> found(nn.Dist2.begin(), nn.Dist2.begin() + nn.Found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, inside) << q;
  }
}

TEST(PhotonMap, CausticRadianceUsesTheGaussianFilterAndTheRadiusRule) {
  const float pi = kPiF;
  const float norm = 1.0f / (1.0f - std::exp(-1.953f));
  auto weight = [&](float d2, float r2) {
    return 0.918f * (1.0f - (1.0f - std::exp(-1.953f * d2 / (2.0f * r2))) * norm);
  };
  TRGB diffuse{0.5f, 0.25f, 1.0f};

  // Exactly GatherCount photons in reach: the area is pi * MaxDist2.
  {
    TPhotonMap map =
        MapOf({PhotonAt({0, 0, 0}), PhotonAt({0.5f, 0, 0}), PhotonAt({3, 0, 0})}, 2, 4.0f);
    TRGB c = RadianceAt(map, {0, 0, 0}, diffuse);
    float e = (weight(0.0f, 4.0f) + weight(0.25f, 4.0f)) / (pi * 4.0f) * 0.31830987f;
    EXPECT_NEAR(c.R, e * 0.5f, 1e-6f);
    EXPECT_NEAR(c.G, e * 0.25f, 1e-6f);
    EXPECT_NEAR(c.B, e, 1e-6f);
  }
  // Three in reach, two gathered: the radius becomes the second distance, and
  // the back-facing photon counts toward k but adds nothing.
  {
    TPhotonMap map = MapOf(
        {PhotonAt({0, 0, 0}), PhotonAt({0.5f, 0, 0}, {0, -1, 0}), PhotonAt({0, 0, 1.0f})}, 2, 4.0f);
    TNNPhoton nn = NearestSearch(map);
    TRGB c = RadianceAt(map, {0, 0, 0}, diffuse, &nn);
    EXPECT_EQ(nn.Radius2, 0.25f);
    float e = weight(0.0f, 0.25f) / (pi * 0.25f) * 0.31830987f;
    EXPECT_NEAR(c.B, e, 1e-5f);
  }
}

TEST(PhotonMap, CausticRadianceIsBlackWithoutAPhotonInReach) {
  TPhotonMap map = MapOf({PhotonAt({5, 0, 0}), PhotonAt({6, 0, 0})}, 2, 1.0f);
  TRGB far = RadianceAt(map, {0, 0, 0});
  EXPECT_EQ(far.R + far.G + far.B, 0.0f);
  // More than k photons exactly at the point: a zero radius, no NaN.
  TPhotonMap stacked =
      MapOf({PhotonAt({0, 0, 0}), PhotonAt({0, 0, 0}), PhotonAt({0, 0, 0})}, 2, 1.0f);
  TRGB zero = RadianceAt(stacked, {0, 0, 0});
  EXPECT_EQ(zero.R + zero.G + zero.B, 0.0f);
  TPhotonMap empty;
  TRGB unset = RadianceAt(empty, {0, 0, 0});
  EXPECT_EQ(unset.R + unset.G + unset.B, 0.0f);
}
