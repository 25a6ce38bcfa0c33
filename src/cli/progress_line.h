#pragma once
// lumivane-render's progress on stderr. On a terminal each CPU stage is one
// line rewritten in place (name, percentage, elapsed time) and the rendering
// a progress bar with the time left; in a log (a file, a pipe) each stage
// gives one line when it ends and the rendering one line per tenth of it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What ends the rendering: a sample count, a time budget, or both (0 = not
// given).
struct TRenderTarget {
  int32_t Samples = 0;
  double Seconds = 0.0;
};

// A caption of the CPU stages split into the stage and its percentage:
// "Emitting Global Photon...42%" is {"Emitting Global Photon...", 42}; a text
// without one has -1; the bare count of photon rays becomes "N photon rays".
struct TStageCaption {
  std::string Name;
  int32_t Percent = -1;
};

TStageCaption ParseStageCaption(const std::string& caption);

// "12.3 s" below a minute, "4:05" below an hour, "1:02:03" beyond.
std::string DurationText(double seconds);

// The stage line: "Emitting Global Photon...42%  3.1 s".
std::string StageText(const TStageCaption& stage, double elapsed);

// How far the rendering is, 0 to 1, and the seconds it still needs (negative
// while nothing is known about its speed).
double RenderFraction(const TRenderTarget& target, int32_t samples, double seconds);
double RenderSecondsLeft(const TRenderTarget& target, int32_t samples, double seconds);

// The terminal's line: "[#####---------------]  25%  100/400 samples
// 85.3 samples/s  3.5 s left" (with a budget, "12.0/30 s" and the samples).
std::string RenderBarText(const TRenderTarget& target, int32_t samples, double seconds);
// The log's line: "rendering  20%: 80/400 samples, 85.3 samples/s, 3.8 s left".
std::string RenderLogText(const TRenderTarget& target, int32_t samples, double seconds);
// The closing line of both: "rendered 400 samples in 4.7 s, 85.3 samples/s".
std::string RenderDoneText(int32_t samples, double seconds);

class TProgressLine {
 public:
  TProgressLine(std::FILE* out, bool terminal, TRenderTarget target);

  // Seconds since some fixed start; a steady clock unless a test sets it.
  std::function<double()> Clock;

  // A caption of the loading and the CPU stages ("Ready" ends the stage).
  void Stage(const std::string& caption);
  // The rendering after a tick; done on its last.
  void Samples(int32_t samples, double seconds, bool done);
  // A line of its own (a report, a batch line): an open in-place line is
  // ended first, so that nothing is written over it.
  void Line(const std::string& text);
  // Ends the stage still shown, if any (the run stopped in it).
  void EndStage();

 private:
  void ShowInPlace(const std::string& text);
  void CloseInPlace();

  std::FILE* out_;
  bool terminal_;
  TRenderTarget target_;
  bool inPlace_ = false;  // the cursor stands on a line that is rewritten
  bool staging_ = false;
  TStageCaption stage_;
  double stageStart_ = 0.0;
  bool rendering_ = false;
  double shownAt_ = 0.0;
  int32_t tenthsShown_ = 0;
};
