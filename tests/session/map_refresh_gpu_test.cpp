// Photon maps refreshed while rendering, on a headless device: the swaps
// happen at fixed ticks whatever the worker's speed, the scene's own map
// stays as it was, the image stays the scene's, and a rendering stopped or
// replaced while a map is in the making ends its worker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "session/commands.h"
#include "session/main_loop.h"
#include "session/program_fixture.h"

namespace {

const std::string kCornell =
    std::string(LUMIVANE_SOURCE_DIR) + "/examples/cornell-diffuse/cornell-diffuse.mqo";
constexpr int32_t kSize = 32;

class MapRefresh : public ProgramOnDevice {
 protected:
  MapRefresh() : ProgramOnDevice(kSize, kSize) {}
  void SetUp() override {
    ProgramOnDevice::SetUp();
    if (HasFatalFailure()) return;
    program_.GEmit = 20000;
    ASSERT_TRUE(LoadSceneCommand(program_, {kCornell}));
  }

  void RunTicks(int32_t ticks) {
    ASSERT_TRUE(RunCommand(program_));
    for (int32_t t = 0; t < ticks; ++t) MainLoopTick(program_);
  }

  // The shown image before gamma, RGB of the client region.
  std::vector<float> Shown() const { return Region(renderer_.Resources.WorkBSurface, 3); }

  std::vector<float> FreshRadiance() const {
    std::vector<float> g;
    for (const TD3DVertex& v : program_.Refresh.Fresh.Vertices) g.push_back(v.Radiance.G);
    return g;
  }
};

double MeanOf(const std::vector<float>& v) {
  double sum = 0.0;
  for (float f : v) sum += f;
  return sum / v.size();
}

}  // namespace

// Every 2 ticks a map: 7 ticks swap at ticks 2, 4 and 6, so the rendering
// has used 4 maps, on every run; a second Run starts again from the scene's
// own map and makes the same maps. The image keeps the scene's brightness.
TEST_F(MapRefresh, MapsSwapAtFixedTicksAndRepeatFromRunToRun) {
  RunTicks(7);
  const std::vector<float> plain = Shown();
  const TGridPhotonMap own = program_.Scene.GridPhotonMap;

  CancelCommand(program_);
  program_.PhotonRefresh = 2;
  RunTicks(7);
  EXPECT_EQ(program_.Refresh.Maps, 4);
  ASSERT_TRUE(program_.Refresh.Worker.joinable());  // map 5 in the making
  ASSERT_TRUE(FinishMapRefresh(program_.Refresh)) << program_.Refresh.Report;
  const std::vector<float> fifth = FreshRadiance();
  const std::vector<float> refreshed = Shown();
  EXPECT_EQ(0, std::memcmp(own.Cells.data(), program_.Scene.GridPhotonMap.Cells.data(),
                           own.Cells.size() * sizeof(TGridCell)))
      << "the scene's own map changed";

  CancelCommand(program_);
  RunTicks(7);
  EXPECT_EQ(program_.Refresh.Maps, 4);
  ASSERT_TRUE(FinishMapRefresh(program_.Refresh)) << program_.Refresh.Report;
  EXPECT_EQ(FreshRadiance(), fifth);
  const std::vector<float> again = Shown();
  // The maps repeat bit for bit (above); the images only closely, as which
  // pixels the polls re-cast within a tick depends on the device's speed.
  EXPECT_NEAR(MeanOf(again), MeanOf(refreshed), 0.04 * MeanOf(refreshed));
  EXPECT_NEAR(MeanOf(refreshed), MeanOf(plain), 0.05 * MeanOf(plain));
  EXPECT_TRUE(reports_.empty()) << FirstReport();
}

// Cancel, Run and Load Scene while a map is in the making, and the program
// freed with one running: each ends the worker and the rendering goes on.
TEST_F(MapRefresh, StoppingWhileAMapIsInTheMakingEndsItsWorker) {
  program_.PhotonRefresh = 1;
  program_.GEmit = 200000;
  RunTicks(0);
  ASSERT_TRUE(program_.Refresh.Worker.joinable());
  CancelCommand(program_);
  EXPECT_FALSE(program_.Refresh.Worker.joinable());

  RunTicks(1);  // the photons stay; a new worker begins
  ASSERT_TRUE(program_.Refresh.Worker.joinable());
  RunTicks(0);  // Run over a running worker
  ASSERT_TRUE(LoadSceneCommand(program_, {kCornell}));
  EXPECT_FALSE(program_.Refresh.Worker.joinable());
  EXPECT_TRUE(program_.Refresh.First.Vertices.empty());

  RunTicks(2);  // the first swap waited for map 2
  EXPECT_EQ(program_.Refresh.Maps, 2);
  for (float f : Shown()) ASSERT_TRUE(std::isfinite(f));
  EXPECT_TRUE(reports_.empty()) << FirstReport();
}  // freed with map 3 in the making
