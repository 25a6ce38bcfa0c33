/*
 * Fixes the rules that decide what happens between renderings: the sample count shown, the
 * caption, when a batch moves on, the image name and the progress of the caustic pass. The first
 * tests call the pure rules with plain numbers. The TickProgram tests drive a 512 x 512 program
 * without a renderer, with a clock the test sets by hand and a handler that collects captions, so
 * that times and tick counts are exact.
 */
#include "session/tick_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/program_state.h"
#include "session/caption.h"

namespace {

TEST(TickRules, ShownSamplesCountTwoWithIblAndFourWithout) {
  EXPECT_EQ(ShownSamples(0, false), 0);
  EXPECT_EQ(ShownSamples(2, false), 4);
  EXPECT_EQ(ShownSamples(2, true), 2);
  EXPECT_EQ(ShownSamples(1000, false), 2000);
}

TEST(TickRules, CaptionFormsWithAndWithoutTheRunningCausticPass) {
  EXPECT_EQ(RenderCaption(37, 120, false), "37sec. 120Sample ");
  EXPECT_EQ(RenderCaption(37, 120, true), "37 sec. 120Sample ");
  EXPECT_EQ(RenderCaption(0, 0, false), "0sec. 0Sample ");
}

// The rule compares for equality. With 500 ticks the shown count is 2000 and with 501 it is 2004,
// so a target of 2002 is stepped over and the batch would stay on its scene.
TEST(TickRules, BatchStepsOnlyAtTheExactCountOfABatch) {
  // 2002 is not a multiple of 4: the shown counts 4, 8, ... step over it.
  for (int32_t ticks = 0; ticks <= 1000; ++ticks)
    EXPECT_FALSE(BatchStepDue(ShownSamples(2 * ticks, false), 2002, 2)) << ticks;
  EXPECT_TRUE(BatchStepDue(ShownSamples(1000, false), 2000, 2));
  EXPECT_TRUE(BatchStepDue(ShownSamples(2000, true), 2000, 3));
  // 0 fires before the first rendering, from the preview.
  EXPECT_TRUE(BatchStepDue(0, 0, 2));
  // A single scene renders on past the count.
  EXPECT_FALSE(BatchStepDue(2000, 2000, 1));
  EXPECT_FALSE(BatchStepDue(0, 0, 0));
}

// Only a dot after the last slash starts an extension, so "dir.v2/scene" keeps its folder name
// whole. The new extension may come with or without its dot.
TEST(TickRules, BatchImageNameReplacesTheLastExtensionOfTheName) {
  struct Case {
    const char* scene;
    const char* extension;
    const char* image;
  } cases[] = {
      {"examples/room/room.mqo", "bmp", "examples/room/room.bmp"},
      {"ROOM.MQO", "bmp", "ROOM.bmp"},
      {"a.b.mqo", "bmp", "a.b.bmp"},
      {"dir.v2/scene", "bmp", "dir.v2/scene.bmp"},
      {"noext", "bmp", "noext.bmp"},
      {"examples/room/room.mqo", "exr", "examples/room/room.exr"},
      {"room.mqo", ".pfm", "room.pfm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BatchImageName(c.scene, c.extension), c.image) << c.scene << " " << c.extension;
}

TEST(TickRules, CausticUploadsAtMultiplesOfNinePercentAndAtTheEnd) {
  const int32_t n = 512 * 512;
  // 100 is not a multiple of 9, so the end of the pass needs a rule of its own.
  EXPECT_TRUE(CausticUploadDue(n, n));
  EXPECT_TRUE(CausticUploadDue(0, n));  // 0 %
  // 2001 pixels: 0.76 % rounds to 1.
  EXPECT_FALSE(CausticUploadDue(2001, n));
  // 9 % is reached at 23593 pixels (8.9999 % rounds to 9).
  EXPECT_TRUE(CausticUploadDue(23593, n));
  EXPECT_FALSE(CausticUploadDue(22281, n));       // 8.4995 % rounds to 8
  EXPECT_TRUE(CausticPassRunning(n - 1400, n));   // 99.47 %
  EXPECT_FALSE(CausticPassRunning(n - 1000, n));  // 99.62 % rounds to 100
}

class TickProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program.Clock = [this] { return now; };
    InitProgram(program, 512, 512);
    SetCaptionHandler([this](const std::string& text) { captions.push_back(text); });
  }
  // The handler captures this fixture but is stored outside it, so it must be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetCaptionHandler({}); }
  uint32_t now = 0;
  TProgram program;
  std::vector<std::string> captions;
};

TEST_F(TickProgram, CaptionRefreshesAtMostEvery500MillisecondsAcrossTheClockWrap) {
  program.RenderStartTime = 0xFFFFF000u;  // 4096 ms before the wrap
  program.CaptionTime = 0xFFFFFF00u;
  now = 0xFFFFFF00u + 499;
  RefreshCaption(program, 8);
  EXPECT_TRUE(captions.empty());
  // Unsigned subtraction stays right across the wrap: 0x000000F4 - 0xFFFFF000 is 4340 ms, shown as
  // 4 seconds.
  now = 0xFFFFFF00u + 500;  // past the wrap: 0x000000F4
  RefreshCaption(program, 8);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], "4sec. 8Sample ");
  EXPECT_EQ(program.CaptionTime, now);
  now += 100;
  RefreshCaption(program, 12);
  EXPECT_EQ(captions.size(), 1u);

  program.Scene.UseCaustics = true;  // the pass has not started: " sec. "
  // Now 500 ms have passed since the last caption. Had the refused call at 100 ms moved
  // CaptionTime, this one would be refused too.
  now += 400;
  RefreshCaption(program, 12);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[1], "4 sec. 12Sample ");
}

TEST_F(TickProgram, CausticPassTakes131TicksUploadsOnRuleAndSkipsThePixelAfterEachUpload) {
  // No mesh: every caustic ray misses and returns the background.
  program.Scene.Background = {0.25f, 0.5f, 1.0f};
  const int32_t n = program.Width * program.Height;
  program.PixelCaustic.assign(n, TRGB{0, 0, 0});
  program.CausticPixel = 0;
  std::vector<int32_t> skipped;
  int32_t ticks = 0;
  while (program.CausticPixel < n) {
    ++ticks;
    if (CausticStep(program)) {
      // After an upload CausticStep has moved one pixel further, so CausticPixel - 1 is both the
      // count that triggered the upload and the index of the pixel left out.
      skipped.push_back(program.CausticPixel - 1);
      int64_t p = CausticPercent(program.CausticPixel - 1, n);
      EXPECT_TRUE(program.CausticPixel - 1 == n || p % 9 == 0) << p;
    }
  }
  EXPECT_EQ(ticks, 131);
  EXPECT_EQ(program.CausticPixel, n + 1);  // the final upload skipped past the end
  ASSERT_FALSE(skipped.empty());
  EXPECT_EQ(skipped.back(), n);
  for (int32_t s : skipped) {
    // The last upload happens at n, which is one past the end of PixelCaustic and must not be
    // read.
    if (s >= n) continue;
    // The buffer was cleared to 0 and the background has B = 1, so a 0 here means the pixel was
    // never computed.
    EXPECT_EQ(program.PixelCaustic[s].B, 0.0f) << "skipped pixel " << s << " was computed";
  }
  EXPECT_EQ(program.PixelCaustic[1].B, 1.0f);
  EXPECT_EQ(program.PixelCaustic[n - 1].G, 0.5f);
  EXPECT_FALSE(CausticStep(program));  // finished: neither computes nor uploads
  EXPECT_EQ(program.CausticPixel, n + 1);
}

}  // namespace
