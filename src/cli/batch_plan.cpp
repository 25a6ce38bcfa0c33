/*
 * Turns the text that describes a batch into work to do: list lines into scene paths, a shard text
 * into a checked index and count, and those into the positions and image paths of one task. The
 * parsing functions return false with a message in error and leave the shard as it was when they
 * fail. ShardPositions relies on the range ParseShard has checked, because a Count of 0 would keep
 * its loop from advancing.
 */
#include "cli/batch_plan.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>

#include "session/tick_rules.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
  // Text of blanks alone returns here, since substr with npos as its start would throw. Carriage
  // returns count as blanks so that a list with CRLF line ends gives clean paths.
  size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A whole decimal number, all of the text.
bool ParseCount(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign but no plus sign and no leading blank, so "-1" parses and the
  // callers check the range, while "+3" fails.
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && !text.empty();
}

bool SlurmShard(const std::function<const char*(const char*)>& getEnv, TShard& shard,
                std::string& error) {
  // A negative fallback marks a variable that must be set. One that is set but malformed fails
  // even if it has a fallback.
  auto read = [&](const char* name, int64_t fallback, int64_t& value) {
    const char* text = getEnv(name);
    if (!text) {
      value = fallback;
      return fallback >= 0;
    }
    return ParseCount(text, value);
  };
  int64_t id, min, step, count;
  // The step test comes before the division below, which a step of 0 would break.
  if (!read("SLURM_ARRAY_TASK_ID", -1, id) || !read("SLURM_ARRAY_TASK_COUNT", -1, count) ||
      !read("SLURM_ARRAY_TASK_MIN", 0, min) || !read("SLURM_ARRAY_TASK_STEP", 1, step) ||
      step < 1) {
    error =
        "--shard slurm needs SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT: run it as a task "
        "of a job array (sbatch --array)";
    return false;
  }
  // For --array=10-22:4, task 18 gives (18 - 10) / 4 = 2, so shard 2 of 4; an id of 12 leaves a
  // remainder and is refused.
  int64_t index = (id - min) / step;
  if (id < min || (id - min) % step != 0 || index >= count || count > INT32_MAX) {
    error = "--shard slurm: task " + std::to_string(id) + " is not one of the " +
            std::to_string(count) + " tasks of its array";
    return false;
  }
  shard = {static_cast<int32_t>(index), static_cast<int32_t>(count)};
  return true;
}

}  // namespace

bool ReadSceneList(const std::string& listFile, std::vector<std::string>& scenes,
                   std::string& error) {
  std::ifstream in(listFile);
  if (!in) {
    error = listFile + ": cannot open the scene list";
    return false;
  }
  // The folder is empty for a list named without one, and folder / path is then the path itself.
  fs::path folder = fs::path(listFile).parent_path();
  for (std::string line; std::getline(in, line);) {
    std::string path = Trim(line);
    if (path.empty() || path[0] == '#') continue;
    scenes.push_back(fs::path(path).is_absolute() ? path : (folder / path).string());
  }
  // getline stops at the end of the file and at a read error alike; bad() tells them apart.
  if (in.bad()) {
    error = listFile + ": cannot read the scene list";
    return false;
  }
  return true;
}

bool ParseShard(const std::string& text, const std::function<const char*(const char*)>& getEnv,
                TShard& shard, std::string& error) {
  if (text == "slurm") return SlurmShard(getEnv, shard, error);
  size_t slash = text.find('/');
  int64_t index, count;
  if (slash == std::string::npos || !ParseCount(text.substr(0, slash), index) ||
      !ParseCount(text.substr(slash + 1), count) || count < 1 || count > INT32_MAX || index < 0 ||
      index >= count) {
    error = "--shard needs I/N with 0 <= I < N, or slurm, not \"" + text + "\"";
    return false;
  }
  shard = {static_cast<int32_t>(index), static_cast<int32_t>(count)};
  return true;
}

std::vector<size_t> ShardPositions(size_t sceneCount, TShard shard) {
  std::vector<size_t> positions;
  // Shard 1/4 of 10 scenes gives 1, 5 and 9.
  for (size_t k = static_cast<size_t>(shard.Index); k < sceneCount;
       k += static_cast<size_t>(shard.Count))
    positions.push_back(k);
  return positions;
}

std::string BatchImagePath(const std::string& scene, const std::string& outDir,
                           const std::string& extension) {
  std::string image = BatchImageName(scene, extension);
  if (outDir.empty()) return image;
  return (fs::path(outDir) / fs::path(image).filename()).string();
}

bool CheckImageNames(const std::vector<std::string>& scenes, const std::vector<std::string>& images,
                     std::string& error) {
  std::map<std::string, size_t> first;
  for (size_t i = 0; i < images.size(); ++i) {
    // Normalizing makes "a/../box.bmp" and "box.bmp" one key, without looking at the disk. emplace
    // keeps the earlier entry, so at->second is the first scene with that name.
    auto [at, fresh] = first.emplace(fs::path(images[i]).lexically_normal().string(), i);
    if (fresh) continue;
    error = scenes[at->second] + " and " + scenes[i] + " would both write " + images[i];
    return false;
  }
  return true;
}
