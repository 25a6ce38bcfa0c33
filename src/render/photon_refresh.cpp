#include "render/photon_refresh.h"

#include <exception>
#include <limits>

#include "render/scene.h"
#include "scene/progress.h"

TPhotonRefresh::~TPhotonRefresh() {
  StopMapRefresh(*this);
}

bool MakeRefreshedMap(const TScene& scene, const TRadianceVertices& first,
                      TPhotonSequence& sequence, TGridPhotonMap& grid, TGatherTables& tables,
                      TRadianceVertices& fresh, int32_t threads, const std::atomic<bool>* cancel,
                      std::string& report) {
  const TGridPhotonMap& own = scene.GridPhotonMap;
  // A pass emits at most its budget and one environment batch more; photon
  // indices are 32-bit in the Halton numbers.
  const int64_t most = kEmitBudgetFactor * own.MaxPhotons + own.MaxPhotons / 256 + 1;
  if (sequence.Photon > std::numeric_limits<int32_t>::max() - most) {
    report = "The photon sequence is used up: the rendering goes on with the maps it has";
    return false;
  }
  // The grid is made once; each pass clears what the last one wrote.
  if (grid.Cells.empty())
    InitGridPhotonMap(own.MaxPhotons, own.GatherCount, scene.Mesh, grid, threads);
  TGlobalPass pass{sequence, 0, cancel};
  // A pass that ran out of its budget is kept, as the scene's own map was.
  if (!EmitGlobalPass(scene, grid, pass, threads, report) && cancel && cancel->load()) return false;
  report.clear();
  sequence = pass.Sequence;
  PrecalcGridRadiance(grid, threads, tables);
  fresh.TriangleCounts = first.TriangleCounts;
  fresh.Vertices.assign(first.Vertices.begin(), first.Vertices.end());
  SetVertexRadiance(scene.Mesh, grid, threads, fresh);
  return true;
}

void StartMapRefresh(TPhotonRefresh& refresh, const TScene& scene, int32_t threads) {
  StopMapRefresh(refresh);
  refresh.Cancel = false;
  refresh.Made = false;
  refresh.Worker = std::thread([&refresh, &scene, threads] {
    SetProgressQuiet(true);
    try {
      refresh.Made =
          MakeRefreshedMap(scene, refresh.First, refresh.Next, refresh.Grid, refresh.Tables,
                           refresh.Fresh, threads, &refresh.Cancel, refresh.Report);
    } catch (const std::exception& e) {  // out of memory for the grid, for one
      refresh.Report = std::string("A refreshed photon map could not be made: ") + e.what();
    }
  });
}

bool FinishMapRefresh(TPhotonRefresh& refresh) {
  if (!refresh.Worker.joinable()) return false;
  refresh.Worker.join();
  return refresh.Made;
}

void StopMapRefresh(TPhotonRefresh& refresh) {
  refresh.Cancel = true;
  if (refresh.Worker.joinable()) refresh.Worker.join();
  refresh.Made = false;
}

void ReleaseMapRefresh(TPhotonRefresh& refresh) {
  StopMapRefresh(refresh);
  refresh.First = {};
  refresh.Fresh = {};
  refresh.Grid = {};
  refresh.Tables = {};
  refresh.Interval = 0;
  refresh.Maps = 0;
}
