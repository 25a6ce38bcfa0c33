// lumivane-render's messages as a person sees them: an error in one line and
// a pointer to --help; on a terminal the stages and the rendering as lines
// rewritten in place.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/run_render.h"

namespace {

struct TerminalRun {
  int status;
  std::string screen;  // what the terminal received, control characters and all
};

// Runs lumivane-render with its output on a pseudo-terminal.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(LUMIVANE_RENDER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(LUMIVANE_RENDER, argv.data());
    _exit(127);
  }
  TerminalRun r{-1, ""};
  if (pid < 0) return r;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      r.screen.append(buffer, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(RenderMessages, AnErrorIsOneLineAndAPointerToHelp) {
  for (const char* args :
       {"--samples", "--gemit 5 a.mqo -o a.bmp --samples 4", "--nonsense", "a.mqo --samples 4"}) {
    RunResult r = RunRender(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out.rfind("lumivane-render: ", 0), 0u) << r.out;
    std::string second = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(second, "Try 'lumivane-render --help'.\n") << r.out;
  }
  RunResult help = RunRender("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: lumivane-render"), std::string::npos);
}

TEST(RenderMessages, ATerminalSeesTheStagesAndAProgressBar) {
  const std::string out =
      (std::filesystem::temp_directory_path() / "lumivane_terminal_e2e.bmp").string();
  TerminalRun r = RunOnTerminal(
      {"--size", "32", "24", "--gemit", "50000", "--ggather", "100", "--samples", "40",
       LUMIVANE_SOURCE_DIR "/examples/cornell-diffuse/cornell-diffuse.mqo", "-o", out});
  std::filesystem::remove(out);
  ASSERT_EQ(r.status, 0) << r.screen;
  // The terminal turns each \n into \r\n.
  for (const char* seen :
       {"\rLoading Scene...  ", "\rEmitting Global Photon...100%  ", "\rRay Casting...  ",
        "\r[####################] 100%  40/40 samples",
        " samples/s  0.0 s left\x1b[K\r\nrendered 40 samples in ", "\r\nwrote "}) {
    EXPECT_NE(r.screen.find(seen), std::string::npos) << seen << "\n" << r.screen;
  }
  // Stages and the bar are rewritten in place: a line ends only with a stage,
  // the rendering and the closing lines.
  size_t lines = 0, rewrites = 0;
  for (size_t at = r.screen.find('\n'); at != std::string::npos; at = r.screen.find('\n', at + 1))
    ++lines;
  for (size_t at = r.screen.find("\x1b[K"); at != std::string::npos;
       at = r.screen.find("\x1b[K", at + 1))
    ++rewrites;
  EXPECT_LE(lines, 12u) << r.screen;
  EXPECT_GT(rewrites, 2 * lines) << r.screen;
}

}  // namespace
