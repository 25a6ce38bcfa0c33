#pragma once
// Photon maps refreshed while rendering (the PhotonRefresh setting): Run
// keeps the radiance mesh of the scene's own map and begins the next map on a
// worker thread; every PhotonRefresh ticks a rendering tick puts the
// radiance mesh of the map made meanwhile on the device and begins the next.
// The tick of the swap is fixed and waits for a map not yet made, so images
// do not depend on how fast the worker was.
//
// Each map serves the same number of ticks, and the accumulation averages
// over ticks: the shown image averages the gathered light over the maps
// with equal weights.

#include <cstdint>

struct TProgram;
struct TRadianceVertices;

// At Run, after the photon stages (`built`: the radiance mesh they made,
// null when they were skipped): the rendering starts from the scene's own
// map, and with PhotonRefresh > 0 the next map is begun.
void BeginMapRefresh(TProgram& program, TRadianceVertices* built, int32_t threads);

// At the start of a rendering tick: at every PhotonRefresh-th tick, waits for
// the map in the making, puts its radiance mesh on the device and begins the
// next. A map that cannot be made ends the refreshing with a warning.
void MapRefreshTick(TProgram& program);
