/*
 * Swaps in new photon maps during a rendering through the state in program.Refresh.
 * BeginMapRefresh stops earlier work, secures the radiance mesh of the scene's own map in First
 * and starts the worker; MapRefreshTick then collects each finished map, uploads it and starts the
 * next.
 */
#include "session/map_refresh.h"

#include <string>
#include <utility>

#include "gpu/radiance_mesh.h"
#include "gpu/renderer.h"
#include "session/program_state.h"

namespace {

// The worker takes one thread: the other core runs the ticks' own CPU work
// and the device's rasteriser.
constexpr int32_t kRefreshThreads = 1;

}  // namespace

void BeginMapRefresh(TProgram& program, TRadianceVertices* built, int32_t threads) {
  TPhotonRefresh& refresh = program.Refresh;
  TRenderer* r = program.Renderer;
  // The worker must be stopped before the fields below are released or replaced.
  StopMapRefresh(refresh);
  if (built) {
    ReleaseMapRefresh(refresh);
    if (program.PhotonRefresh > 0) refresh.First = std::move(*built);
  } else if (refresh.Maps > 1 && r) {
    // A rendering starts from the scene's own map, whatever ran before it.
    FillRadianceBuffers(*r->Device, refresh.First, r->D3DMesh);
  }
  if (program.PhotonRefresh <= 0 || !r) {
    ReleaseMapRefresh(refresh);
    return;
  }
  std::string error;
  // First is still filled when the photon stages were skipped after an earlier refreshed run, and
  // is then used again without building.
  if (refresh.First.Vertices.empty() &&
      !BuildRadianceVertices(program.Scene, threads, refresh.First, error)) {
    ReportMessage(program, TSeverity::Warning, "No photon maps are refreshed: " + error);
    ReleaseMapRefresh(refresh);
    return;
  }
  refresh.Maps = 1;
  refresh.Next = program.Scene.GlobalSequenceEnd;
  refresh.Interval = program.PhotonRefresh;
  StartMapRefresh(refresh, program.Scene, kRefreshThreads);
}

void MapRefreshTick(TProgram& program) {
  TPhotonRefresh& refresh = program.Refresh;
  TRenderer& r = *program.Renderer;
  // The counter grows by 2 a tick. With an Interval of 10 the first swap comes at counter 20,
  // after ten ticks on the first map; tick 0 is left out because that map has not served yet.
  const int32_t ticks = r.AccumCounter / 2;
  if (refresh.Interval <= 0 || ticks == 0 || ticks % refresh.Interval != 0) return;
  if (!FinishMapRefresh(refresh)) {
    // Later ticks now return at the first test, so the warning appears once.
    refresh.Interval = 0;
    ReportMessage(program, TSeverity::Warning, refresh.Report);
    return;
  }
  FillRadianceBuffers(*r.Device, refresh.Fresh, r.D3DMesh);
  ++refresh.Maps;
  StartMapRefresh(refresh, program.Scene, kRefreshThreads);
}
