/*
 * Checks the progress display in two layers. The first tests call the pure functions that split a
 * caption, write a duration and work out the fraction done and the time left. The later ones drive
 * a whole line object through the same sequence of stages and sample ticks, once as a log and once
 * as a terminal, and compare the text it wrote. That text goes to a memory stream and the stage
 * times come from a clock the test sets, so the output doesn't depend on real time.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A percentage counts only when digits stand before the sign, so a lone "%" stays a name, and -1
// means none. A caption of digits alone is a photon count and gets its unit added.
TEST(ProgressLine, CaptionsSplitIntoStageAndPercentage) {
  struct Case {
    const char* caption;
    const char* name;
    int percent;
  } cases[] = {{"Emitting Global Photon...42%", "Emitting Global Photon...", 42},
               {"Precalculating Radiance...100%", "Precalculating Radiance...", 100},
               {"Ray Casting...", "Ray Casting...", -1},
               {"123456", "123456 photon rays", -1},
               {"%", "%", -1},
               {"50%", "", 50}};
  for (const Case& c : cases) {
    TStageCaption s = ParseStageCaption(c.caption);
    EXPECT_EQ(s.Name, c.name) << c.caption;
    EXPECT_EQ(s.Percent, c.percent) << c.caption;
  }
}

TEST(ProgressLine, DurationsReadAsClockTimes) {
  EXPECT_EQ(DurationText(3.14), "3.1 s");
  EXPECT_EQ(DurationText(59.9), "59.9 s");
  // At one decimal this rounds to 60.0, so it must already take the minutes form rather than read
  // "60.0 s".
  EXPECT_EQ(DurationText(59.96), "1:00");
  EXPECT_EQ(DurationText(245), "4:05");
  EXPECT_EQ(DurationText(3723), "1:02:03");
  EXPECT_EQ(StageText({"Ray Casting...", -1}, 0.84), "Ray Casting...  0.8 s");
  EXPECT_EQ(StageText({"Emitting Global Photon...", 42}, 3.1),
            "Emitting Global Photon...42%  3.1 s");
}

TEST(ProgressLine, RenderingIsMeasuredAgainstItsTarget) {
  // The first number is a sample count, the second a time in seconds; 0 leaves that limit out.
  const TRenderTarget samples{400, 0.0}, budget{0, 30.0}, both{400, 30.0};
  EXPECT_DOUBLE_EQ(RenderFraction(samples, 100, 1.0), 0.25);
  EXPECT_DOUBLE_EQ(RenderFraction(samples, 404, 5.0), 1.0);  // the tick that passed it
  EXPECT_DOUBLE_EQ(RenderFraction(budget, 100, 12.0), 0.4);
  EXPECT_DOUBLE_EQ(RenderFraction(both, 100, 15.0), 0.5);  // whichever comes first
  // 100 samples took 2 s: 300 more take 6 s.
  EXPECT_DOUBLE_EQ(RenderSecondsLeft(samples, 100, 2.0), 6.0);
  EXPECT_DOUBLE_EQ(RenderSecondsLeft(budget, 100, 12.0), 18.0);
  // The nearer limit decides: 6 s for the other 300 samples against 28 s of budget.
  EXPECT_DOUBLE_EQ(RenderSecondsLeft(both, 100, 2.0), 6.0);
  EXPECT_LT(RenderSecondsLeft(samples, 0, 0.5), 0.0);  // no speed known yet

  // The bar has 20 cells, so 25% fills 5 of them.
  EXPECT_EQ(RenderBarText(samples, 100, 2.0),
            "[#####---------------]  25%  100/400 samples  50.0 samples/s  6.0 s left");
  EXPECT_EQ(RenderBarText(budget, 240, 12.0),
            "[########------------]  40%  12.0/30 s  240 samples  20.0 samples/s  18.0 s left");
  // With no sample done there is no speed, and the negative time left is shown as a question mark.
  EXPECT_EQ(RenderBarText(samples, 0, 0.0),
            "[--------------------]   0%  0/400 samples  0.0 samples/s  ? left");
  EXPECT_EQ(RenderLogText(samples, 80, 1.0),
            "rendering  20%: 80/400 samples, 80.0 samples/s, 4.0 s left");
  EXPECT_EQ(RenderDoneText(404, 5.0), "rendered 404 samples in 5.0 s, 80.8 samples/s");
}

// What the line writes, through a memory file, with a clock the test moves.
class ProgressOutput : public testing::Test {
 protected:
  // The stream sets buffer_ and size_ only when it is flushed or closed, so Written flushes before
  // it reads them.
  void SetUp() override { out_ = open_memstream(&buffer_, &size_); }
  void TearDown() override {
    // Closing comes first because the stream still uses the buffer until then; afterwards the
    // buffer belongs to the caller and must be freed.
    std::fclose(out_);
    std::free(buffer_);
  }
  std::string Written() {
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  TProgressLine Line(bool terminal) {
    TProgressLine line(out_, terminal, {400, 0.0});
    // The clock reads the fixture's now_ through this, so moving now_ later changes what the line
    // sees.
    line.Clock = [this] { return now_; };
    return line;
  }

  std::FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  double now_ = 0.0;
};

// The captions of one Run: loading, a stage with percentages, the photon
// count, the ray casting; then the ticks.
void RunThrough(TProgressLine& line, double& now) {
  line.Stage("Loading Scene...");
  now = 0.5;
  // Ends the loading stage at 0.5 s but leaves no line of its own in the output.
  line.Stage("Ready");
  // Five captions share one name and so form one stage, 5 times 0.5 s or 2.5 s long.
  for (int p = 0; p <= 100; p += 25) {
    line.Stage("Emitting Global Photon..." + std::to_string(p) + "%");
    now += 0.5;
  }
  line.Stage("123456");
  line.Stage("Ray Casting...");
  now += 1.0;
  // The seconds are passed in and now stays put: 4 samples every 0.04 s, or 100 a second. The last
  // argument is true only on the final tick.
  for (int samples = 4; samples <= 400; samples += 4)
    line.Samples(samples, samples / 100.0, samples == 400);
}

TEST_F(ProgressOutput, ALogGetsALinePerStageAndPerTenth) {
  TProgressLine line = Line(false);
  RunThrough(line, now_);
  line.Line("lumivane-render: [1/2] a.mqo: rendering");
  // A stage is logged once, with its last percentage and full time. The first tenth falls at 40
  // samples, with 360 left at 100 a second, hence 3.6 s. The closing summary takes the place of a
  // 100% line.
  const std::string expected =
      "Loading Scene...  0.5 s\n"
      "Emitting Global Photon...100%  2.5 s\n"
      "123456 photon rays  0.0 s\n"
      "Ray Casting...  1.0 s\n"
      "rendering  10%: 40/400 samples, 100.0 samples/s, 3.6 s left\n"
      "rendering  20%: 80/400 samples, 100.0 samples/s, 3.2 s left\n"
      "rendering  30%: 120/400 samples, 100.0 samples/s, 2.8 s left\n"
      "rendering  40%: 160/400 samples, 100.0 samples/s, 2.4 s left\n"
      "rendering  50%: 200/400 samples, 100.0 samples/s, 2.0 s left\n"
      "rendering  60%: 240/400 samples, 100.0 samples/s, 1.6 s left\n"
      "rendering  70%: 280/400 samples, 100.0 samples/s, 1.2 s left\n"
      "rendering  80%: 320/400 samples, 100.0 samples/s, 0.8 s left\n"
      "rendering  90%: 360/400 samples, 100.0 samples/s, 0.4 s left\n"
      "rendered 400 samples in 4.0 s, 100.0 samples/s\n"
      "lumivane-render: [1/2] a.mqo: rendering\n";
  EXPECT_EQ(Written(), expected);
}

TEST_F(ProgressOutput, ATerminalRewritesOneLinePerStage) {
  TProgressLine line = Line(true);
  RunThrough(line, now_);
  line.Line("wrote a.bmp");
  std::string out = Written();
  // Each stage ends on its own line with its final state; inside it every
  // report starts again at the beginning of the line and clears the rest.
  EXPECT_NE(out.find("\rEmitting Global Photon...25%  0.5 s\x1b[K\r"), std::string::npos) << out;
  // The caption came at 2.0 s into the stage, but the time reads 2.5 s because the line is written
  // afresh when the next stage starts.
  EXPECT_NE(out.find("\rEmitting Global Photon...100%  2.5 s\x1b[K\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\rRay Casting...  1.0 s\x1b[K\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Ready"), std::string::npos) << out;
  // 100 ticks in 4 s; the bar is redrawn about five times a second.
  size_t bars = 0;
  // Among the texts written here only the bar opens with a bracket right after the carriage
  // return, so this counts the redraws.
  for (size_t at = out.find("\r["); at != std::string::npos; at = out.find("\r[", at + 1)) ++bars;
  EXPECT_GE(bars, 15u) << out;
  EXPECT_LE(bars, 22u) << out;
  // The full bar must appear however recent the last redraw was, and it ends its line before the
  // summary follows.
  EXPECT_NE(out.find("\r[####################] 100%  400/400 samples  100.0 samples/s  0.0 s "
                     "left\x1b[K\nrendered 400 samples in 4.0 s, 100.0 samples/s\nwrote a.bmp\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.back(), '\n');
}

}  // namespace
