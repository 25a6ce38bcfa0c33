// A batch spread over a real Slurm cluster: one node on this machine, started
// by scripts/farm/one-node-cluster, the example scenes submitted through
// scripts/farm/slurm-render as a job array of two tasks. Then an array is
// cancelled while it runs and submitted again with --skip-existing, which must
// render only the images the cancelled one left undone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_render.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = LUMIVANE_SOURCE_DIR;
// The examples lit by their own emitters (the light-probe scene needs --ibl).
const std::vector<std::string> kScenes = {"cornell-box", "cornell-diffuse", "textured"};

// The cluster lives as long as the test; whatever happens, it is stopped.
class SlurmFarm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the Slurm daemons of the farm test run as root";
    dir_ = fs::temp_directory_path() / "lumivane_farm_test";
    Stop();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "images");
    RunResult start = RunShell(kSource + "/scripts/farm/one-node-cluster start " + dir_.string());
    ASSERT_EQ(start.status, 0) << start.out;
    started_ = true;
    env_ = "SLURM_CONF=" + (dir_ / "slurm.conf").string() + " ";
    WriteList();
  }
  void TearDown() override {
    if (started_) Stop();
    fs::remove_all(dir_);
  }

  void Stop() {
    if (fs::exists(dir_))
      RunShell(kSource + "/scripts/farm/one-node-cluster stop " + dir_.string());
  }

  // The scenes by absolute path, with a comment and a blank line the reader skips.
  void WriteList() {
    std::ofstream list(dir_ / "scenes.txt");
    list << "# the example scenes\n\n";
    for (const std::string& s : kScenes)
      list << kSource << "/examples/" << s << "/" << s << ".mqo\n";
  }

  std::string SlurmRender(const std::string& options, const std::string& renderOptions) {
    return env_ + kSource +
           "/scripts/farm/slurm-render --tasks 2 --program " LUMIVANE_RENDER " --log-dir " +
           (dir_ / "logs").string() + " " + options + " -- " + renderOptions + " --out-dir " +
           (dir_ / "images").string() + " --list " + (dir_ / "scenes.txt").string();
  }

  fs::path Image(const std::string& scene) const { return dir_ / "images" / (scene + ".bmp"); }

  fs::path dir_;
  std::string env_;
  bool started_ = false;
};

// Mean of the channels, 0..255.
double MeanBrightness(const fs::path& path) {
  QImage image(QString::fromStdString(path.string()));
  if (image.isNull()) return -1.0;
  double sum = 0.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      sum += qRed(p) + qGreen(p) + qBlue(p);
    }
  return sum / (3.0 * image.width() * image.height());
}

// The modification time in nanoseconds and the inode: a file written again
// (through a temporary file and a rename) changes both.
std::pair<int64_t, ino_t> Stamp(const fs::path& path) {
  struct stat s {};
  stat(path.c_str(), &s);
  return {int64_t{s.st_mtim.tv_sec} * 1000000000 + s.st_mtim.tv_nsec, s.st_ino};
}

TEST_F(SlurmFarm, AnArrayRendersEveryScene) {
  RunResult r = RunShell(SlurmRender("--wait", "--size 64 64 --samples 8"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find_first_of("0123456789"), std::string::npos) << "no job id: " << r.out;
  for (const std::string& s : kScenes) {
    ASSERT_TRUE(fs::exists(Image(s))) << s << "\n" << r.out;
    EXPECT_GT(MeanBrightness(Image(s)), 5.0) << s;
  }
}

TEST_F(SlurmFarm, AResubmittedArrayRendersOnlyWhatTheCancelledOneLeft) {
  // Long enough per scene that the cancel lands while the second scene of a
  // task is still rendering.
  const std::string render = "--size 128 128 --samples 400";
  RunResult submitted = RunShell(SlurmRender("", render));
  ASSERT_EQ(submitted.status, 0) << submitted.out;
  std::string job = submitted.out.substr(0, submitted.out.find_first_not_of("0123456789"));
  ASSERT_FALSE(job.empty()) << submitted.out;

  auto done = [&] {
    std::map<std::string, std::pair<int64_t, ino_t>> stamps;
    for (const std::string& s : kScenes)
      if (fs::exists(Image(s))) stamps[s] = Stamp(Image(s));
    return stamps;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (done().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RunResult cancel = RunShell(env_ + "scancel " + job);
  ASSERT_EQ(cancel.status, 0) << cancel.out;
  while (!RunShell(env_ + "squeue --noheader").out.empty() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::map<std::string, std::pair<int64_t, ino_t>> before = done();
  ASSERT_FALSE(before.empty()) << "no image within five minutes";
  ASSERT_LT(before.size(), kScenes.size()) << "the array finished before it was cancelled";

  RunResult resumed = RunShell(SlurmRender("--wait", render + " --skip-existing"));
  ASSERT_EQ(resumed.status, 0) << resumed.out;
  for (const std::string& s : kScenes) {
    ASSERT_TRUE(fs::exists(Image(s))) << s;
    EXPECT_GT(MeanBrightness(Image(s)), 5.0) << s;
    if (before.count(s)) {
      EXPECT_EQ(Stamp(Image(s)), before[s]) << s << " was rendered again";
    }
  }
}

}  // namespace
