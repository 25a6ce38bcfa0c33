/*
 * Checks how a batch run is planned, from scene names to image files. A list file becomes scene
 * paths, a shard text or the job array's variables become an index and a count, those two pick the
 * positions of one task's scenes, and each scene gets an image path, with two scenes writing one
 * file refused. Each step is tested alone on plain values. Only the list test touches the disk,
 * and the environment is passed in as a function so that each case supplies its own variables.
 */
#include "cli/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(BatchPlan, TheListSkipsBlanksAndCommentsAndReadsPathsFromItsFolder) {
  fs::path dir = fs::temp_directory_path() / "lumivane_batch_plan_list";
  fs::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed before ReadSceneList opens it.
  // The third line is padded with spaces and ends in a carriage return, which must not end up in
  // the path.
  std::ofstream(dir / "scenes.txt") << "# a catalogue\n\n  a.mqo  \r\n\t# indented comment\n"
                                       "sub/b.mqo\n/abs/c.mqo\n";
  // Not empty at the start, because the list must be appended to the scenes already given.
  std::vector<std::string> scenes{"given.mqo"};
  std::string error;
  ASSERT_TRUE(ReadSceneList((dir / "scenes.txt").string(), scenes, error)) << error;
  EXPECT_EQ(scenes, (std::vector<std::string>{"given.mqo", (dir / "a.mqo").string(),
                                              (dir / "sub/b.mqo").string(), "/abs/c.mqo"}));
  EXPECT_FALSE(ReadSceneList((dir / "none.txt").string(), scenes, error));
  EXPECT_NE(error.find("none.txt: cannot open"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(BatchPlan, ShardsFromTheCommandLineOrTheJobArray) {
  std::map<std::string, std::string> env;
  // Null stands for an unset variable, as with getenv. The pointer reaches into env and is good
  // only until env is next assigned.
  auto getEnv = [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  struct Case {
    std::string text;
    std::map<std::string, std::string> env;
    int32_t index, count;  // -1: refused
  } cases[] = {
      {"0/1", {}, 0, 1},
      {"2/3", {}, 2, 3},
      {"3/3", {}, -1, -1},
      {"-1/2", {}, -1, -1},
      {"1/0", {}, -1, -1},
      {"1", {}, -1, -1},
      {"a/b", {}, -1, -1},
      {"1/2/3", {}, -1, -1},
      {"slurm", {}, -1, -1},
      {"slurm", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, 1, 2},
      // An array 4-6: task 5 is the second of three.
      {"slurm",
       {{"SLURM_ARRAY_TASK_ID", "5"},
        {"SLURM_ARRAY_TASK_MIN", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       1,
       3},
      // An array 0-8:4 (0, 4, 8): task 8 is the third.
      {"slurm",
       {{"SLURM_ARRAY_TASK_ID", "8"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_STEP", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       2,
       3},
      {"slurm", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, -1, -1},
      {"slurm", {{"SLURM_ARRAY_TASK_ID", "x"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, -1, -1},
  };
  for (const Case& c : cases) {
    // Replaces the whole map, so no variable of an earlier case stays set.
    env = c.env;
    TShard shard;
    std::string error;
    bool ok = ParseShard(c.text, getEnv, shard, error);
    EXPECT_EQ(ok, c.index >= 0) << c.text << " " << error;
    if (!ok) {
      EXPECT_NE(error.find("--shard"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(shard.Index, c.index) << c.text;
    EXPECT_EQ(shard.Count, c.count) << c.text;
  }
}

TEST(BatchPlan, EachTaskTakesEveryNthSceneAndTogetherTheyTakeAll) {
  EXPECT_EQ(ShardPositions(5, {0, 1}), (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ShardPositions(5, {1, 2}), (std::vector<size_t>{1, 3}));
  EXPECT_EQ(ShardPositions(2, {3, 4}), std::vector<size_t>{});
  // Counts how often each scene is taken: 0, 3, 6 by the first task, 1, 4 by the second, 2, 5 by
  // the third. All ones means none is skipped or rendered twice.
  std::vector<int> seen(7, 0);
  for (int32_t i = 0; i < 3; ++i)
    for (size_t k : ShardPositions(7, {i, 3})) ++seen[k];
  EXPECT_EQ(seen, std::vector<int>(7, 1));
}

TEST(BatchPlan, ImagesGoBesideTheirScenesOrIntoTheOutputFolder) {
  EXPECT_EQ(BatchImagePath("/s/box.mqo", "", ".bmp"), "/s/box.bmp");
  EXPECT_EQ(BatchImagePath("/s/box.v2.MQO", "", ".exr"), "/s/box.v2.exr");
  EXPECT_EQ(BatchImagePath("/s/box", "/out", ".bmp"), "/out/box.bmp");
  EXPECT_EQ(BatchImagePath("s/box.mqo", "out", ".bmp"), "out/box.bmp");

  std::string error;
  EXPECT_TRUE(CheckImageNames({"a/box.mqo", "b/box.mqo"}, {"a/box.bmp", "b/box.bmp"}, error));
  // Both spellings name the same file, so comparing the raw texts would miss the clash.
  EXPECT_FALSE(
      CheckImageNames({"a/box.mqo", "b/box.mqo"}, {"out/box.bmp", "out/./box.bmp"}, error));
  EXPECT_NE(error.find("a/box.mqo and b/box.mqo would both write"), std::string::npos) << error;
}

}  // namespace
