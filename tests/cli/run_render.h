#pragma once
// Runs the built lumivane-render with the arguments and collects its exit
// status and its output (stderr mixed into stdout). The shell runs prefix
// first, e.g. to set a limit, ending in "exec ".

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct RunResult {
  int status;
  std::string out;
};

// Runs a shell command line, stderr mixed into stdout.
inline RunResult RunShell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  RunResult r{-1, ""};
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline RunResult RunRender(const std::string& args, const std::string& prefix = "") {
  return RunShell(prefix + std::string(LUMIVANE_RENDER) + " " + args);
}
