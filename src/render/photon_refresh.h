#pragma once
// Photon maps that refresh while rendering: a new global photon map of the
// next stretch of the photon sequence, its radiance precalculation and the
// radiance of the split vertices, made on a worker thread while the ticks go
// on. Map k holds the photons that follow those of map k - 1 in one long
// sequence, so the blotches of the maps average out over the rendering.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "render/radiance_vertices.h"

struct TScene;

struct TPhotonRefresh {
  TRadianceVertices First;  // the radiance mesh of the scene's own map
  TPhotonSequence Next;     // where the next map's photons begin
  int32_t Interval = 0;     // ticks between maps in the running rendering; 0: none
  int32_t Maps = 0;         // maps the rendering has used so far
  // The map in the making, and its radiance mesh once made.
  std::thread Worker;
  std::atomic<bool> Cancel{false};
  TGridPhotonMap Grid;
  TGatherTables Tables;  // Grid's precalculation, kept from map to map
  TRadianceVertices Fresh;
  bool Made = false;
  std::string Report;  // why the last map was not made

  TPhotonRefresh() = default;
  TPhotonRefresh(const TPhotonRefresh&) = delete;
  TPhotonRefresh& operator=(const TPhotonRefresh&) = delete;
  ~TPhotonRefresh();
};

// The next map of the sequence from `sequence` on (then left where it ended)
// into grid, precalculated with `tables`, and the radiance of first's split
// vertices from it into fresh, on up to `threads` threads. False with a
// report when cancelled, or when the sequence would run past the photon
// indices the Halton numbers take.
bool MakeRefreshedMap(const TScene& scene, const TRadianceVertices& first,
                      TPhotonSequence& sequence, TGridPhotonMap& grid, TGatherTables& tables,
                      TRadianceVertices& fresh, int32_t threads, const std::atomic<bool>* cancel,
                      std::string& report);

// Begins the next map on a worker thread with `threads` threads, its progress
// kept out of the caption. The scene and First must stay as they are until
// the map is finished or stopped.
void StartMapRefresh(TPhotonRefresh& refresh, const TScene& scene, int32_t threads);

// Waits for the map in the making; true when Fresh holds its radiance mesh.
// False when none was begun, or with Report when it could not be made.
bool FinishMapRefresh(TPhotonRefresh& refresh);

// Cancels the map in the making, if any, and waits for its worker.
void StopMapRefresh(TPhotonRefresh& refresh);

// Stops, and frees the meshes and the grid: the scene changes. Nothing is
// refreshed until the next start.
void ReleaseMapRefresh(TPhotonRefresh& refresh);
