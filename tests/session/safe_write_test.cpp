/*
 * Pins down how WriteFileSafely replaces a file through a writer callback: the writer fills
 * another file in the target's folder, and the target changes only once the writer has succeeded.
 * Each test starts from a fresh folder holding one old image, then looks at the returned result,
 * the error text, the target's content and the number of entries left behind. The cases cover
 * success, a failing writer, a target that cannot be replaced, a missing folder and a very long
 * name.
 */
#include "session/safe_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class SafeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the folder, so tests of this fixture running in parallel
    // processes do not disturb each other.
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_safe_write_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left its folder, and stale files would upset FileCount().
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(Path("image.png")) << "the old image";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Names in the folder: no temporary file may stay behind.
  size_t FileCount() const {
    // Counts top-level entries only; a subfolder is one entry whatever it holds.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(SafeWrite, TheTargetIsReplacedOnlyByACompleteFileWrittenBesideIt) {
  std::string written;
  std::string error;
  ASSERT_TRUE(WriteFileSafely(
      Path("image.png"),
      [&](const std::string& file, std::string&) {
        written = file;
        EXPECT_EQ(Read(Path("image.png")), "the old image") << "replaced before it was complete";
        std::ofstream(file) << "the new image";
        return true;
      },
      error))
      << error;
  EXPECT_NE(written, Path("image.png"));
  // Being in the same folder keeps both names on one file system, where a rename can replace the
  // target in one step.
  EXPECT_EQ(fs::path(written).parent_path(), dir_);
  EXPECT_EQ(Read(Path("image.png")), "the new image");
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(SafeWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  std::string error;
  EXPECT_FALSE(WriteFileSafely(
      Path("image.png"),
      [](const std::string& file, std::string& reason) {
        std::ofstream(file) << "half an ima";
        reason = "disk full";
        return false;
      },
      error));
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(Read(Path("image.png")), "the old image");
  EXPECT_EQ(FileCount(), 1u);

  // A writer that gives no reason still fails with one.
  EXPECT_FALSE(WriteFileSafely(
      Path("image.png"), [](const std::string&, std::string&) { return false; }, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SafeWrite, ATargetThatCannotBeReplacedOrAMissingFolderIsAnError) {
  // A file cannot be renamed over a folder that has content, so the replacement fails although the
  // writer reports success.
  fs::create_directories(dir_ / "folder.png" / "inside");
  auto write = [](const std::string& file, std::string&) {
    std::ofstream(file) << "pixels";
    return true;
  };
  std::string error;
  EXPECT_FALSE(WriteFileSafely(Path("folder.png"), write, error));
  EXPECT_NE(error.find("cannot replace the file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.png" / "inside"));
  // These are image.png and folder.png; a third entry would be a leftover temporary file.
  EXPECT_EQ(FileCount(), 2u);

  error.clear();
  EXPECT_FALSE(WriteFileSafely(Path("missing/image.png"), write, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST_F(SafeWrite, ALongNameStillFindsRoomForItsTemporaryFile) {
  // Common file systems allow 255 bytes in a name. With 250 taken, a temporary name made by
  // appending more than 5 characters could not be created.
  std::string name(250, 'n');
  std::string error;
  EXPECT_TRUE(WriteFileSafely((dir_ / name).string(),
                              [](const std::string& file, std::string&) {
                                std::ofstream(file) << "pixels";
                                return true;
                              },
                              error))
      << error;
  EXPECT_EQ(Read((dir_ / name).string()), "pixels");
}

}  // namespace
