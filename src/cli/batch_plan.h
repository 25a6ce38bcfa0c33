#pragma once
// Which scenes a batch renders and where their images go: the scene list
// file, the share of one farm task (--shard), and the image names (beside
// each scene, or in --out-dir). Decided before anything is loaded, so that a
// task refuses a bad command line at once rather than after hours.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads one scene path a line; blank lines and lines starting with '#' (after
// blanks) are skipped, blanks around a path dropped. A relative path is taken
// from the list file's folder. False with a message naming the file.
bool ReadSceneList(const std::string& listFile, std::vector<std::string>& scenes,
                   std::string& error);

// Task Index of Count tasks: it renders the scenes at positions Index,
// Index + Count, Index + 2 Count, ...
struct TShard {
  int32_t Index = 0;
  int32_t Count = 1;
};

// "I/N" with 0 <= I < N, or "slurm": I and N from the job array's
// SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT, read through getEnv. False
// with a message when the text or the variables do not give a task.
bool ParseShard(const std::string& text, const std::function<const char*(const char*)>& getEnv,
                TShard& shard, std::string& error);

// Positions of the batch that the task renders, ascending.
std::vector<size_t> ShardPositions(size_t sceneCount, TShard shard);

// The scene's image: its name with the extension replaced by (or, without
// one, extended with) extension, beside the scene or in outDir when given.
std::string BatchImagePath(const std::string& scene, const std::string& outDir,
                           const std::string& extension);

// False with a message naming both scenes when two of them would write the
// same image (two "box.mqo" of different folders into one --out-dir).
bool CheckImageNames(const std::vector<std::string>& scenes, const std::vector<std::string>& images,
                     std::string& error);
