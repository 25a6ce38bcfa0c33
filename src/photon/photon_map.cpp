#include "photon/photon_map.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "math/bbox.h"
#include "math/constants.h"
#include "scene/thread_pool.h"

namespace {

// Subtrees per thread that the top levels are split into. The halves of a
// node are equal, so two each let a thread that started late catch up, and
// the levels split on one thread stay few.
constexpr int32_t kSubtreesPerThread = 2;

struct TSubtree {
  TNode List;
  int32_t Node;
};

}  // namespace

TPhotonMap InitPhotonMap(int32_t maxPhotons, int32_t gatherCount) {
  maxPhotons = std::max(maxPhotons, 0);
  gatherCount = std::max(gatherCount, 0);
  int32_t e = 1;
  while ((int64_t{1} << e) < maxPhotons) ++e;
  size_t treeSize = (size_t{1} << (e + 1)) + 1;

  TPhotonMap map;
  map.MaxPhotons = maxPhotons;
  map.StoredPhotons = 0;
  map.Photons.resize(maxPhotons);  // zero, unwritten
  map.KdTree.Nodes.assign(treeSize, -2);
  map.KdTree.Axes.resize(treeSize);
  map.KdTree.Splits.resize(treeSize);
  map.GatherCount = gatherCount;
  return map;
}

void BalancePhotonMap(TPhotonMap& map, int32_t threads) {
  if (map.KdTree.Nodes.size() < 2) return;  // never set up
  std::vector<TNodeItem> items(map.MaxPhotons);
  for (int32_t i = 0; i < map.MaxPhotons; ++i) {
    // A NaN coordinate cannot be ordered, and the selection would run off
    // its list; such a photon is placed as if at +infinity (a search never
    // finds it, its distance being NaN).
    TVector p = map.Photons[i].Position;
    auto ordered = [](float v) { return std::isnan(v) ? HUGE_VALF : v; };
    items[i] = {{ordered(p.X), ordered(p.Y), ordered(p.Z)}, i};
  }
  // The top levels are split here until every thread has subtrees to take;
  // a subtree owns its run of the list and its nodes, so the subtrees are
  // balanced in any order and the tree is the one of a single thread.
  const size_t wanted = threads > 1 ? size_t{kSubtreesPerThread} * threads : 1;
  std::vector<TSubtree> level{{{items.data(), map.MaxPhotons}, 1}};
  while (!level.empty() && level.size() < wanted) {
    std::vector<TSubtree> next;
    for (const TSubtree& s : level) {
      if (!SplitNode(map, s.List, s.Node)) continue;
      const int32_t m = s.List.Count / 2;
      next.push_back({{s.List.Items, m}, 2 * s.Node});
      next.push_back({{s.List.Items + m, s.List.Count - m}, 2 * s.Node + 1});
    }
    level = std::move(next);
  }
  ParallelFor(threads, static_cast<int64_t>(level.size()), 1, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) BalanceNode(map, level[i].List, level[i].Node);
  });
}

void BalanceNode(TPhotonMap& map, TNode list, int32_t node) {
  if (!SplitNode(map, list, node)) return;
  // The median photon goes right, so the left half is never the larger one.
  const int32_t m = list.Count / 2;
  BalanceNode(map, {list.Items, m}, 2 * node);
  BalanceNode(map, {list.Items + m, list.Count - m}, 2 * node + 1);
}

bool SplitNode(TPhotonMap& map, TNode list, int32_t node) {
  TBalancedKdTree& tree = map.KdTree;
  if (list.Count == 0) {
    tree.Nodes[node] = -2;
    return false;
  }
  if (list.Count == 1) {
    tree.Nodes[node] = list.Items[0].Index;
    return false;
  }
  TBBox box = BBoxEmpty();
  for (int32_t i = 0; i < list.Count; ++i) BBoxExtend(box, list.Items[i].Position);
  int32_t axis = BBoxLongestAxis(box);
  SelectMedian(list, axis);
  tree.Nodes[node] = -1;
  tree.Axes[node] = axis;
  tree.Splits[node] = VecComponent(list.Items[list.Count / 2].Position, axis);
  return true;
}

namespace {

template <int Axis>
void SelectMedianAlong(TNode list) {
  auto before = [](const TNodeItem& a, const TNodeItem& b) {
    float ka = VecComponent(a.Position, Axis), kb = VecComponent(b.Position, Axis);
    return ka < kb || (ka == kb && a.Index < b.Index);
  };
  std::nth_element(list.Items, list.Items + list.Count / 2, list.Items + list.Count, before);
}

}  // namespace

void SelectMedian(TNode list, int32_t axis) {
  // A selection, not a sort: a node needs only its median and the two sides,
  // and the children order their own halves again along their own axes.
  if (list.Count < 2) return;
  if (axis == 0) SelectMedianAlong<0>(list);
  if (axis == 1) SelectMedianAlong<1>(list);
  if (axis == 2) SelectMedianAlong<2>(list);
}

TNNPhoton NearestSearch(const TPhotonMap& map) {
  TNNPhoton nn;
  nn.Index.assign(map.GatherCount + 1, 0);
  nn.Dist2.assign(map.GatherCount + 1, 0.0f);
  return nn;
}

void LocatePhotons(const TPhotonMap& map, TNNPhoton& nn, TVector position, int32_t node) {
  const TBalancedKdTree& tree = map.KdTree;
  int32_t p = tree.Nodes[node];
  if (p == -2) return;
  if (p == -1) {
    float d = VecComponent(position, tree.Axes[node]) - tree.Splits[node];
    int32_t nearChild = d >= 0.0f ? 2 * node + 1 : 2 * node;
    LocatePhotons(map, nn, position, nearChild);
    // The first descent may have shrunk the radius.
    if (d * d < nn.Radius2) LocatePhotons(map, nn, position, nearChild ^ 1);
    return;
  }
  float d2 = VecLengthSq(VecSub(position, map.Photons[p].Position));
  if (d2 < nn.Radius2) InsertNearest(map, nn, p, d2);
}

void InsertNearest(const TPhotonMap& map, TNNPhoton& nn, int32_t photonIndex, float dist2) {
  // Heap position p is entry p - 1.
  int32_t* index = nn.Index.data() - 1;
  float* dist = nn.Dist2.data() - 1;
  auto swapAt = [&](int32_t a, int32_t b) {
    std::swap(index[a], index[b]);
    std::swap(dist[a], dist[b]);
  };

  if (nn.Found < map.GatherCount) {
    int32_t pos = ++nn.Found;
    index[pos] = photonIndex;
    dist[pos] = dist2;
    while (pos > 1 && dist[pos] > dist[pos / 2]) {
      swapAt(pos, pos / 2);
      pos /= 2;
    }
    return;
  }
  if (nn.Found == 0) return;  // a map that gathers nothing
  if (dist2 < dist[1]) {
    index[1] = photonIndex;
    dist[1] = dist2;
    for (int32_t i = 1, c = 2; c <= nn.Found; i = c, c = 2 * i) {
      if (c + 1 <= nn.Found && dist[c] < dist[c + 1]) ++c;
      if (dist[i] < dist[c]) swapAt(i, c);
    }
  }
  nn.Radius2 = dist[1];
}

TRGB CausticRadiance(const TPhotonMap& map, TNNPhoton& nn, TVector point, TVector normal,
                     TRGB diffuse) {
  if (map.KdTree.Nodes.size() < 2) return {0, 0, 0};
  // A search state made for another map may be too small for this one.
  if (nn.Index.size() < static_cast<size_t>(map.GatherCount) + 1) nn = NearestSearch(map);
  nn.Found = 0;
  nn.Radius2 = map.MaxDist2;
  LocatePhotons(map, nn, point, 1);
  // More than k photons exactly at the point shrink the radius to 0; the
  // density is then undefined and a NaN would spread through the image.
  if (nn.Found == 0 || !(nn.Radius2 > 0.0f)) return {0, 0, 0};

  const float alpha = 0.918f;
  const float beta = 1.953f;
  const float norm = 1.0f / (1.0f - std::exp(-beta));
  TRGB sum{0, 0, 0};
  for (int32_t k = 0; k < nn.Found; ++k) {
    const TPhoton& photon = map.Photons[nn.Index[k]];
    // Photons that arrived on the far side of the surface count toward k only.
    if (VecDot(photon.Direction, normal) <= 0.0f) continue;
    float w = alpha * (1.0f - (1.0f - std::exp(-beta * nn.Dist2[k] / (2.0f * nn.Radius2))) * norm);
    sum = RGBAdd(sum, RGBScale(photon.Power, w));
  }
  TRGB e = RGBScale(sum, 1.0f / (kPiF * nn.Radius2));
  return RGBScale(RGBMul(e, diffuse), 1.0f / kPiF);
}
