/*
 * Turns stage captions and sample counts into text and writes it either as one line rewritten in
 * place or as finished log lines. The free functions compute and format without keeping state;
 * TProgressLine holds the open stage, the running rendering and whether the cursor stands on an
 * unfinished line. Stage opens or updates a stage, Samples closes it and follows the rendering
 * until done, after which the next one starts afresh. Finished lines go through Line, which first
 * ends the line shown in place.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

std::string Format(const char* format, double a, double b = 0.0) {
  // A format with one conversion ignores b. Longer results would be cut at 63 characters.
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string RateText(int32_t samples, double seconds) {
  return Format("%.1f samples/s", seconds > 0 ? samples / seconds : 0.0);
}

std::string LeftText(const TRenderTarget& target, int32_t samples, double seconds) {
  double left = RenderSecondsLeft(target, samples, seconds);
  return left < 0 ? "? left" : DurationText(left) + " left";
}

// "100/400 samples", or with a budget "12.0/30 s  1077 samples".
std::string DoneText(const TRenderTarget& target, int32_t samples, double seconds,
                     const char* separator) {
  // With both limits given, the sample count is the one shown.
  if (target.Samples > 0)
    return std::to_string(samples) + "/" + std::to_string(target.Samples) + " samples";
  return Format("%.1f/%g s", seconds, target.Seconds) + separator + std::to_string(samples) +
         " samples";
}

int32_t Percent(double fraction) {
  // Rounding down keeps 100% for the end: 399 of 400 samples show as 99%.
  return static_cast<int32_t>(std::floor(fraction * 100.0));
}

}  // namespace

TStageCaption ParseStageCaption(const std::string& caption) {
  if (!caption.empty() && caption.find_first_not_of("0123456789") == std::string::npos)
    return {caption + " photon rays", -1};
  if (caption.size() < 2 || caption.back() != '%') return {caption, -1};
  // For "Photon...42%" the search backward from the '2' stops at index 8, so start is 9, the name
  // is "Photon..." and the number "42". With digits alone before the sign the name is empty.
  size_t digits = caption.find_last_not_of("0123456789", caption.size() - 2);
  size_t start = digits == std::string::npos ? 0 : digits + 1;
  // A '%' without digits before it is plain text; stoi would throw on the empty number.
  if (start == caption.size() - 1) return {caption, -1};
  return {caption.substr(0, start), std::stoi(caption.substr(start, caption.size() - 1 - start))};
}

std::string DurationText(double seconds) {
  // The limit is 59.95 because 59.97 would print as "60.0 s"; it goes on to be rounded and gives
  // "1:00".
  if (seconds < 59.95) return Format("%.1f s", std::max(seconds, 0.0));
  long whole = std::lround(seconds);
  char text[32];
  if (whole < 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string StageText(const TStageCaption& stage, double elapsed) {
  std::string text = stage.Name;
  if (stage.Percent >= 0) text += std::to_string(stage.Percent) + "%";
  return text + "  " + DurationText(elapsed);
}

double RenderFraction(const TRenderTarget& target, int32_t samples, double seconds) {
  double fraction = 0.0;
  // The limit that is further along counts, as it is the likely end: 100/400 samples and 12/30 s
  // give max(0.25, 0.4) = 0.4.
  if (target.Samples > 0) fraction = static_cast<double>(samples) / target.Samples;
  if (target.Seconds > 0) fraction = std::max(fraction, seconds / target.Seconds);
  return std::clamp(fraction, 0.0, 1.0);
}

double RenderSecondsLeft(const TRenderTarget& target, int32_t samples, double seconds) {
  double left = -1.0;
  // Assumes the speed so far goes on: 100 of 400 samples in 2 s leave 300 * 2 / 100 = 6 s. A
  // budget of 5 s would leave 3 s, and the smaller one is returned.
  if (target.Samples > 0 && samples > 0 && seconds > 0)
    left = std::max(0, target.Samples - samples) * seconds / samples;
  if (target.Seconds > 0) {
    double budget = std::max(0.0, target.Seconds - seconds);
    left = left < 0 ? budget : std::min(left, budget);
  }
  return left;
}

std::string RenderBarText(const TRenderTarget& target, int32_t samples, double seconds) {
  constexpr int kWidth = 20;
  double fraction = RenderFraction(target, samples, seconds);
  // The fraction is clamped to 0 to 1, so neither string length below can be negative; 0.25 fills
  // 5 of 20.
  int filled = static_cast<int>(fraction * kWidth);
  std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "]";
  return bar + Format(" %3.0f%%  ", Percent(fraction)) + DoneText(target, samples, seconds, "  ") +
         "  " + RateText(samples, seconds) + "  " + LeftText(target, samples, seconds);
}

std::string RenderLogText(const TRenderTarget& target, int32_t samples, double seconds) {
  return "rendering " + Format("%3.0f%%: ", Percent(RenderFraction(target, samples, seconds))) +
         DoneText(target, samples, seconds, ", ") + ", " + RateText(samples, seconds) + ", " +
         LeftText(target, samples, seconds);
}

std::string RenderDoneText(int32_t samples, double seconds) {
  return "rendered " + std::to_string(samples) + " samples in " + DurationText(seconds) + ", " +
         RateText(samples, seconds);
}

TProgressLine::TProgressLine(std::FILE* out, bool terminal, TRenderTarget target)
    : out_(out), terminal_(terminal), target_(target) {
  Clock = [start = std::chrono::steady_clock::now()] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

void TProgressLine::Stage(const std::string& caption) {
  TStageCaption stage = ParseStageCaption(caption);
  // The old stage is ended before stage_ is overwritten, so its closing line has its own name and
  // time. A new percentage under the same name keeps the start time.
  if (staging_ && stage.Name != stage_.Name) EndStage();
  // "Ready" and "Ready." say that the work is done; they are no stage.
  if (stage.Name.rfind("Ready", 0) == 0) return;
  if (!staging_) {
    staging_ = true;
    stageStart_ = Clock();
  }
  stage_ = stage;
  // A log gets nothing here; its line comes from EndStage.
  if (terminal_) ShowInPlace(StageText(stage_, Clock() - stageStart_));
}

void TProgressLine::EndStage() {
  // Without an open stage this does nothing, so Samples can call it on every tick.
  if (!staging_) return;
  staging_ = false;
  std::string text = StageText(stage_, Clock() - stageStart_);
  if (terminal_) {
    ShowInPlace(text);
    CloseInPlace();
  } else {
    Line(text);
  }
}

void TProgressLine::Samples(int32_t samples, double seconds, bool done) {
  EndStage();
  if (!rendering_) {
    rendering_ = true;
    shownAt_ = seconds;
    tenthsShown_ = 0;
  }
  if (done) {
    // Cleared so that the next scene of a batch starts with fresh marks.
    rendering_ = false;
    if (terminal_) ShowInPlace(RenderBarText(target_, samples, seconds));
    Line(RenderDoneText(samples, seconds));
    return;
  }
  // A bar is redrawn after 0.2 s, or at once when a line of its own has ended the previous one.
  if (terminal_) {
    // A few times a second is enough for the eye.
    if (seconds - shownAt_ < 0.2 && inPlace_) return;
    shownAt_ = seconds;
    ShowInPlace(RenderBarText(target_, samples, seconds));
    return;
  }
  // 80 of 400 samples give tenth 2. A tick that jumps from tenth 1 to 4 writes one line, and tenth
  // 0 writes none.
  int32_t tenths = static_cast<int32_t>(RenderFraction(target_, samples, seconds) * 10.0);
  if (tenths <= tenthsShown_) return;
  tenthsShown_ = tenths;
  Line(RenderLogText(target_, samples, seconds));
}

void TProgressLine::Line(const std::string& text) {
  CloseInPlace();
  std::fprintf(out_, "%s\n", text.c_str());
  // Flushed at once so that a log can be followed while the task runs.
  std::fflush(out_);
}

void TProgressLine::ShowInPlace(const std::string& text) {
  // Back to the start of the line, the new text, the rest of the old one cleared.
  std::fprintf(out_, "\r%s\x1b[K", text.c_str());
  std::fflush(out_);
  inPlace_ = true;
}

void TProgressLine::CloseInPlace() {
  if (!inPlace_) return;
  std::fputc('\n', out_);
  inPlace_ = false;
}
