#include "session/safe_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A hidden name of our own beside the target, created exclusively so that no
// other file (or link) is ever written through; created with the usual
// permissions, as the target itself would be.
int CreateTemporary(const std::filesystem::path& target, std::string& name, std::string& error) {
  std::random_device random;
  std::filesystem::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Cut so that a long target name still leaves room for the suffix.
    std::string leaf = "." + target.filename().string().substr(0, 200) + "." +
                       std::to_string(getpid()) + "-" + std::to_string(random() % 1000000) +
                       ".part";
    name = (folder / leaf).string();
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) error = SystemError("cannot create a file in its folder");
      return fd;
    }
  }
  error = "cannot create a file in its folder: every temporary name is taken";
  return -1;
}

// Makes the written content durable before the rename publishes it.
bool SyncFile(const std::string& name, std::string& error) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0;
  if (!ok) error = SystemError("cannot flush the image to the disk");
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const TFileWriter& write, std::string& error) {
  std::string temporary;
  int fd = CreateTemporary(path, temporary, error);
  if (fd < 0) return false;
  close(fd);
  bool ok = write(temporary, error) && SyncFile(temporary, error);
  if (!ok && error.empty()) error = "cannot write the file";
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = SystemError("cannot replace the file");
    ok = false;
  }
  if (!ok) std::remove(temporary.c_str());
  return ok;
}
