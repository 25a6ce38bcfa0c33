#pragma once
// The caustic photon map: a fixed array of photons, a balanced kd-tree over
// them stored as an implicit heap (root 1, children 2i and 2i + 1, leaves of
// one photon), and a k-nearest search whose state belongs to the caller, so
// that estimates on several threads share one map and none allocates.

#include <cstdint>
#include <vector>

#include "math/rgb.h"
#include "math/vector.h"
#include "scene/zeroed_allocator.h"

struct TPhoton {
  TVector Position{};
  TVector Direction{};  // unit, back along the path the photon arrived on
  TVector Normal{};
  TRGB Power{};
};

// Parallel arrays indexed by heap node number; entry 0 is unused. (The map's
// arrays are tens of megabytes, and untouched while caustics are off.)
struct TBalancedKdTree {
  TZeroedVector<int32_t> Nodes;  // photon index (leaf), -1 inner node, -2 empty
  TZeroedVector<int32_t> Axes;   // split axis of an inner node: 0 x, 1 y, 2 z
  TZeroedVector<float> Splits;   // split coordinate of an inner node
};

// The state of one k-nearest search: a max-heap on Dist2 over heap positions
// 1..Found; position p lives in entry p - 1.
struct TNNPhoton {
  int32_t Found = 0;
  std::vector<int32_t> Index;
  std::vector<float> Dist2;
  float Radius2 = 0.0f;
};

// One photon of a list being balanced, carrying its position so that the
// per-node passes read the list in order instead of the photon array.
struct TNodeItem {
  TVector Position;
  int32_t Index;
};

// A run of photons being balanced. It points into one working array that the
// recursion partitions in place, so no level copies its list.
struct TNode {
  TNodeItem* Items = nullptr;
  int32_t Count = 0;
};

struct TPhotonMap {
  int32_t MaxPhotons = 0;
  int32_t StoredPhotons = 0;
  TZeroedVector<TPhoton> Photons;  // slots counted but never written stay zero
  TBalancedKdTree KdTree;
  int32_t GatherCount = 0;
  float MaxDist2 = 0.0f;  // starting squared radius of every search
};

// Slots and tree arrays zeroed, every node empty; negative counts act as 0.
TPhotonMap InitPhotonMap(int32_t maxPhotons, int32_t gatherCount);

// Builds the tree over all MaxPhotons slots, written or not, on up to
// `threads` threads. Each inner node splits at the median along the longest
// axis of its photons' box; the median and the photons above it go right.
void BalancePhotonMap(TPhotonMap& map, int32_t threads = 1);
void BalanceNode(TPhotonMap& map, TNode list, int32_t node);
// Makes node a leaf or an empty node and returns false, or makes it an inner
// node over list, ordered about its median, and returns true.
bool SplitNode(TPhotonMap& map, TNode list, int32_t node);

// Puts the photon at position Count / 2 that a sort along the axis would put
// there, with none after it ordered before it and none before it after it.
// Photons with equal coordinates are ordered by index, so the halves, and
// with them the tree, depend only on the photons, not on how the list was
// arranged or how the selection runs.
void SelectMedian(TNode list, int32_t axis);

// Search state with room for the map's GatherCount photons; one per thread.
TNNPhoton NearestSearch(const TPhotonMap& map);

// Near child first; the far child only while it can still hold a closer photon.
void LocatePhotons(const TPhotonMap& map, TNNPhoton& nn, TVector position, int32_t node);
void InsertNearest(const TPhotonMap& map, TNNPhoton& nn, int32_t photonIndex, float dist2);

// Caustic radiance reflected by a diffuse surface of the given colour at the
// point, from the nearest GatherCount photons within MaxDist2 that arrived on
// the normal's side, Gaussian-filtered; black when no photon is in reach. nn
// is the caller's search state (NearestSearch of this map).
TRGB CausticRadiance(const TPhotonMap& map, TNNPhoton& nn, TVector point, TVector normal,
                     TRGB diffuse);
