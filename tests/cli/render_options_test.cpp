/*
 * Checks the parsing of command lines inside the test process, without starting lumivane-render. A
 * line of text goes through Parse into a TRenderOptions, and ApplyRenderOptions then carries the
 * given values into a TProgram that InitProgram has filled first. Refused lines must return false
 * and leave a message with the expected words. The help text is compared with the settings table,
 * so a setting that has a flag cannot go without its line.
 */
#include "cli/render_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scene/thread_pool.h"
#include "session/program_state.h"

namespace {

// Splits the line at blanks, so no argument can contain one, and puts the program name first,
// where argv[0] belongs.
bool Parse(const std::string& line, TRenderOptions& o, std::string& error) {
  std::vector<std::string> words{"lumivane-render"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  // The pointers refer to the strings in words, so they are taken only after the last push_back,
  // which could move those strings.
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(RenderOptions, EverySettingReachesTheProgram) {
  TRenderOptions o;
  std::string error;
  ASSERT_TRUE(
      Parse("--size 96 64 --camera-pos 1,2.5,-9 --look-at 0,1,0 --gemit 5000 "
            "--ggather 60 --cemit 2000 --cgather 70 --caustics --sm-bias 0.01 "
            "--fg-bias 0.002 --scale 1.5 --threads 3 --ibl sky.hdr --seconds 2.5 a.mqo -o a.bmp",
            o, error))
      << error;
  EXPECT_EQ(o.Size.Width, 96);
  EXPECT_EQ(o.Size.Height, 64);
  EXPECT_EQ(o.Seconds, 2.5);
  EXPECT_EQ(o.Probe, "sky.hdr");
  EXPECT_EQ(o.Output, "a.bmp");
  // Starting values first, then the options on top; the other way round the parsed values could be
  // lost.
  TProgram p;
  InitProgram(p, o.Size.Width, o.Size.Height);
  ApplyRenderOptions(o, p);
  EXPECT_EQ(p.CameraPos.Y, 2.5f);
  EXPECT_EQ(p.CameraPos.Z, -9.0f);
  EXPECT_EQ(p.CameraLookAt.Y, 1.0f);
  EXPECT_EQ(p.GEmit, 5000);
  EXPECT_EQ(p.GGather, 60);
  EXPECT_EQ(p.CEmit, 2000);
  EXPECT_EQ(p.CGather, 70);
  EXPECT_TRUE(p.Scene.UseCaustics);
  EXPECT_EQ(p.SMBias, 0.01f);
  EXPECT_EQ(p.FGBias, 0.002f);
  EXPECT_EQ(p.Scale, 1.5f);
  EXPECT_EQ(p.BatchSamples, 2000);  // one scene: no batch
  EXPECT_EQ(StageThreads(p), 3);

  EXPECT_EQ(p.BatchFormat, "bmp");
  EXPECT_FALSE(p.FloatExr);

  // Applied to the same p, because settings absent from this line must keep what the first one
  // set, such as 5000 for GEmit. The format keeps its spelling, "EXR".
  TRenderOptions batch;
  ASSERT_TRUE(Parse("--samples 8 a.mqo b.mqo --format EXR --float", batch, error)) << error;
  ApplyRenderOptions(batch, p);
  EXPECT_EQ(p.BatchSamples, 8);
  EXPECT_EQ(p.BatchFormat, "EXR");
  EXPECT_TRUE(p.FloatExr);
  EXPECT_EQ(p.GEmit, 5000);  // what is not given stays
  EXPECT_EQ(StageThreads(p), 3);
  p.Threads = 0;  // the default: one per core
  EXPECT_EQ(StageThreads(p), HardwareThreads());
}

TEST(RenderOptions, HelpHasALineForEveryFlagOfTheSettingsTable) {
  std::string usage = RenderUsage();
// The include expands this for the entries of the table, and one with an empty flag is passed
// over. The newline and two blanks before the flag and the blank after it demand a whole flag at
// the start of a line, so a longer flag that begins the same way does not count.
#define SETTING(name, ...)                                              \
  if (*kSetting##name.Flag) {                                           \
    std::string line = std::string("\n  ") + kSetting##name.Flag + " "; \
    EXPECT_NE(usage.find(line), std::string::npos) << #name;            \
  }
#include "session/settings.inc"
  // These pieces fix wording, ranges and defaults as printed; the one for --gemit stops at
  // "(default", so that number may change without a failure here.
  for (const char* line : {
           "  --gemit N            global photons to emit, from 1000 to 10000000 (default",
           "  --camera-pos X,Y,Z   eye position (default 0,0,-13)\n",
           "  --size W H           image size in pixels, from 1 to 8192 (default 512 512)\n",
           "  --scale K            image scaling factor, greater than 0 (default 1)\n",
           "  --fg-bias B          final-gathering depth bias (default 0.0001)\n",
           "  --caustics           trace caustic photons and run the caustic pass\n",
           "  --format EXT         format of a batch's images, saved next to their scenes "
           "(default bmp)\n",
           "\nImage formats, by the extension of -o or by --format:\n"
           "   .bmp .png .tif   the image shown, 8 bits a channel\n"
           "   .exr .hdr .pfm   the linear image, before gamma and clamping",
       })
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  EXPECT_EQ(usage.find(kSettingBatchSamples.Help), std::string::npos);  // no flag, no line
}

TEST(RenderOptions, RefusesWhatCannotRenderWithAClearMessage) {
  // In a batch without a probe the sample count must be a multiple of 4, with a probe a multiple
  // of 2: 2002 is refused as 4 * 500 + 2, and 5 is refused even with a probe. That line gives
  // --samples twice, 6 and then 5, so it also shows that the later value counts.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"", "no scene given"},
      {"a.mqo --samples 4", "-o OUT.bmp is missing"},
      {"a.mqo -o a.bmp", "--samples N or --seconds S is missing"},
      {"a.mqo -o a.bmp --samples 0", "--samples must be from 1"},
      {"a.mqo -o a.bmp --samples ten", "--samples needs a whole number, not \"ten\""},
      {"a.mqo -o a.bmp --seconds -1", "--seconds must be greater than 0"},
      {"a.mqo -o a.bmp --seconds nan", "--seconds needs a number"},
      {"a.mqo -o a.bmp --samples 4 --size 0 10", "--size must be from 1 to 8192"},
      {"a.mqo -o a.bmp --samples 4 --size 64", "--size needs a whole number"},
      {"a.mqo -o a.bmp --samples 4 --camera-pos 1,2", "--camera-pos needs three numbers X,Y,Z"},
      {"a.mqo -o a.bmp --samples 4 --look-at 1,2,3,4", "--look-at needs three numbers"},
      {"a.mqo -o a.bmp --samples 4 --gemit 10", "--gemit must be from 1000 to 10000000"},
      {"a.mqo -o a.bmp --samples 4 --scale 0", "--scale must be greater than 0"},
      {"a.mqo -o a.bmp --samples 4 --threads -1", "--threads must be from 0 to 256"},
      {"a.mqo -o a.bmp --samples 4 --ibl", "--ibl needs PROBE.hdr"},
      {"a.mqo -o a.bmp --samples 4 --fast", "unknown option --fast"},
      {"a.mqo b.mqo --samples 4 -o a.bmp", "a batch writes each image next to its scene"},
      {"a.mqo b.mqo --samples 4 --seconds 3", "--seconds applies to one scene"},
      {"a.mqo b.mqo --samples 2002", "a multiple of 4"},
      {"a.mqo b.mqo", "a multiple of 4"},
      {"a.mqo b.mqo --samples 6 --ibl sky.hdr --samples 5", "a multiple of 2"},
      {"a.mqo -o a.jpg --samples 4", "-o a.jpg: not an image format; the name must end in .bmp, "},
      {"a.mqo -o image --samples 4", "-o image: not an image format"},
      {"a.mqo -o no-such-folder/a.exr --samples 4", "there is no folder no-such-folder"},
      {"a.mqo b.mqo --samples 4 --format jpg", "--format jpg: not an image format; one of .bmp"},
      {"a.mqo b.mqo --samples 4 --format", "--format needs EXT"},
      {"a.mqo b.mqo --samples 4 --shard", "--shard needs I/N|slurm"},
  };
  // Options and error are new for each case, so that nothing from an earlier line can complete or
  // hide a later one.
  for (const Case& c : cases) {
    TRenderOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.line, o, error)) << c.line;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\n  said: " << error;
  }
  TRenderOptions o;
  std::string error;
  // 6 is a multiple of 2 but not of 4, so it passes only because of the probe.
  EXPECT_TRUE(Parse("a.mqo b.mqo --samples 6 --ibl sky.hdr", o, error)) << error;
  for (const char* output : {"a.PNG", "./a.tif", "/tmp/a.exr", "a.hdr", "a.pfm"}) {
    TRenderOptions one;
    EXPECT_TRUE(Parse(std::string("a.mqo --samples 4 -o ") + output, one, error)) << error;
  }
  // --info needs neither an output name nor a sample count.
  EXPECT_TRUE(Parse("--info a.mqo", o, error)) << error;
}

}  // namespace
