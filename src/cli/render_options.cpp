/*
 * Fills TRenderOptions from the command line and refuses what cannot be rendered before any work
 * begins. The table session/settings.inc is expanded three times with a different SETTING macro:
 * to match flags, to write the help and to copy given values into the program. TParser walks the
 * arguments, then the scene list and the shard are read, and the checks on combinations come last
 * because they need the complete options. The first failure ends the parsing with a message in
 * error.
 */
#include "cli/render_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "session/image_format.h"
#include "session/program_state.h"

namespace {

const char* const kUsageIntro =
    "usage: lumivane-render [options] SCENE.mqo -o OUT.bmp (--samples N | --seconds S)\n"
    "       lumivane-render [options] --samples N SCENE.mqo SCENE.mqo...\n"
    "       lumivane-render [options] --samples N --list SCENES.txt [--shard I/N]\n"
    "       lumivane-render --info SCENE.mqo...\n"
    "\n"
    "Renders one scene until the shown sample count reaches N or S seconds have\n"
    "passed, and saves the shown image. With several scenes it renders them as a\n"
    "batch: each until exactly N samples, its image saved next to it under the\n"
    "scene's name with .bmp or the --format extension (N must then be a multiple\n"
    "of 4, or of 2 with --ibl); a scene that fails does not stop the others, and\n"
    "the exit status is 1 when any failed.\n"
    "\n";

// A whole number without a decimal point, anything else as %g.
std::string NumberText(double v) {
  char text[32];
  // "%g" alone would turn 10000000 into 1e+07. For fractions its six digits hide the widening from
  // float, so 0.1f prints as 0.1.
  std::snprintf(text, sizeof text, v == std::trunc(v) ? "%.0f" : "%g", v);
  return text;
}

// "from 1000 to 10000000", "greater than 0", or nothing for any value.
std::string LimitsText(const TLimits& l) {
  // An excluded minimum is described alone, without the maximum. Otherwise a range is named if
  // both ends are limited.
  if (l.MinExcluded) return "greater than " + NumberText(l.Min);
  if (l.Min > -kNoLimit && l.Max < kNoLimit)
    return "from " + NumberText(l.Min) + " to " + NumberText(l.Max);
  return "";
}

// The default as --help shows it; nothing for a switch, an empty text or a
// zero that means "not given".
std::string DefaultText(bool) {
  // The type of a setting's default picks the overload, so a setting of a new type needs one here
  // and a matching Read in TParser.
  return "";
}
std::string DefaultText(const std::string& v) {
  return v;
}
std::string DefaultText(int32_t v) {
  return v == 0 ? "" : NumberText(v);
}
std::string DefaultText(float v) {
  return v == 0.0f ? "" : NumberText(v);
}
std::string DefaultText(TVector v) {
  return NumberText(v.X) + "," + NumberText(v.Y) + "," + NumberText(v.Z);
}
std::string DefaultText(TImageSize v) {
  return NumberText(v.Width) + " " + NumberText(v.Height);
}

template <typename T>
std::string HelpLine(const TSetting<T>& s) {
  // A setting without a flag cannot be given on the command line and gets no help line.
  if (!*s.Flag) return "";
  std::string left = std::string(s.Flag) + (*s.Argument ? std::string(" ") + s.Argument : "");
  std::string text = s.Help;
  std::string limits = LimitsText(s.Limits);
  if (!limits.empty()) text += ", " + limits;
  std::string value = DefaultText(s.Default);
  if (!value.empty()) text += " (default " + value + ")";
  char line[256];
  // The buffer holds 255 characters with the newline, so flag, help, limits and default together
  // have to stay below that.
  std::snprintf(line, sizeof line, "  %-20s %s\n", left.c_str(), text.c_str());
  return line;
}

bool ParseInt(const char* text, int32_t& value) {
  const char* end = text + std::strlen(text);
  // from_chars does not depend on the locale and takes no leading blank or plus sign; p == end
  // refuses "12x".
  auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && p != text;
}

bool ParseFloat(const char* text, float& value) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, value);
  // from_chars reads "inf" and "nan" as numbers, so they are refused here. InLimits therefore
  // never compares a NaN.
  return ec == std::errc() && p == end && p != text && std::isfinite(value);
}

bool ParseVector(const std::string& text, TVector& v) {
  float c[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t comma = text.find(',', start);
    // The first two parts must be followed by a comma and the third must not, which refuses "1,2"
    // as well as "1,2,3,4".
    if ((i < 2) != (comma != std::string::npos)) return false;
    std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
    if (!ParseFloat(part.c_str(), c[i])) return false;
    start = comma + 1;
  }
  // Assigned after all three parts have parsed, so a failure leaves v as it was.
  v = {c[0], c[1], c[2]};
  return true;
}

// ", not "TEXT"" after a complaint about a value, nothing when it is missing.
std::string NotText(const char* text) {
  return text ? std::string(", not \"") + text + "\"" : "";
}

// Reads the options, each by the table line with its flag; checks that need
// all of them come after.
class TParser {
 public:
  TParser(int argc, const char* const* argv, std::string& error)
      : argc_(argc), argv_(argv), error_(error) {}

  bool Run(TRenderOptions& o) {
    for (i_ = 1; i_ < argc_; ++i_) {
      std::string a = argv_[i_];
      // A lone "-" counts as a scene. A value such as "-1" does not get here after an option that
      // takes one, because Read has already consumed it.
      if (a.size() > 1 && a[0] == '-') {
        if (!Option(a, o)) return false;
      } else {
        o.Scenes.push_back(a);
      }
    }
    return true;
  }

 private:
  // A line without a flag ("") never matches: an option has at least two characters.
  bool Option(const std::string& a, TRenderOptions& o) {
// Each table line becomes one comparison. The types of the setting and of the field in o choose
// the Read overload, so a line whose types fit an overload needs no further parsing code.
#define SETTING(name, ...) \
  if (a == kSetting##name.Flag) return Read(kSetting##name, o.name);
#include "session/settings.inc"
    return Fail("unknown option " + a);
  }

  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  const char* Next() {
    // Takes the next argument whatever it looks like, even one starting with '-', and moves i_ so
    // that Run goes on behind it. Null means the command line has ended.
    if (i_ + 1 >= argc_) return nullptr;
    return argv_[++i_];
  }

  bool InLimits(const char* flag, const TLimits& l, double value) {
    // Only the lower end can be excluded; the maximum itself is accepted.
    bool above = l.MinExcluded ? value > l.Min : value >= l.Min;
    if (above && value <= l.Max) return true;
    return Fail(std::string(flag) + " must be " + LimitsText(l));
  }

  bool ReadInt(const char* flag, const TLimits& limits, int32_t& value) {
    const char* t = Next();
    if (!t || !ParseInt(t, value))
      return Fail(std::string(flag) + " needs a whole number" + NotText(t));
    // The value is already stored when the limits are checked. That does no harm, since a failure
    // ends the whole parsing.
    return InLimits(flag, limits, value);
  }

  bool Read(const TSetting<bool>&, bool& value) {
    // A switch takes no argument, so i_ stays where it is.
    value = true;
    return true;
  }

  bool Read(const TSetting<std::string>& s, std::string& value) {
    const char* t = Next();
    if (!t) return Fail(std::string(s.Flag) + " needs " + s.Argument);
    value = t;
    return true;
  }

  bool Read(const TSetting<int32_t>& s, int32_t& value) {
    return ReadInt(s.Flag, s.Limits, value);
  }

  bool Read(const TSetting<TImageSize>& s, TImageSize& value) {
    // The && reads the width first and then the height, each from an argument of its own and
    // against the same limits.
    return ReadInt(s.Flag, s.Limits, value.Width) && ReadInt(s.Flag, s.Limits, value.Height);
  }

  bool Read(const TSetting<float>& s, float& value) {
    const char* t = Next();
    if (!t || !ParseFloat(t, value))
      return Fail(std::string(s.Flag) + " needs a number" + NotText(t));
    return InLimits(s.Flag, s.Limits, value);
  }

  bool Read(const TSetting<TVector>& s, TVector& value) {
    const char* t = Next();
    if (!t || !ParseVector(t, value))
      return Fail(std::string(s.Flag) + " needs three numbers " + s.Argument + NotText(t));
    return true;
  }

  // Reads into a plain T with the overload for that type and sets the optional on success. An
  // empty optional thus means "not given", which ApplyRenderOptions relies on.
  template <typename T>
  bool Read(const TSetting<T>& s, std::optional<T>& value) {
    T v{};
    if (!Read(s, v)) return false;
    value = v;
    return true;
  }

  int argc_;
  const char* const* argv_;
  std::string& error_;
  int i_ = 0;
};

// The image -o names must have a format and a folder to go to: both are
// known before a long rendering starts.
bool CheckOutput(const std::string& output, std::string& error) {
  if (!ImageFormatOfPath(output)) {
    error = "-o " + output + ": not an image format; the name must end in " + ImageFormatList();
    return false;
  }
  // A bare file name has an empty parent and goes to the current folder, so there is nothing to
  // look up.
  std::filesystem::path folder = std::filesystem::path(output).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    error = "-o " + output + ": there is no folder " + folder.string();
    return false;
  }
  return true;
}

bool CheckCombination(const TRenderOptions& o, std::string& error) {
  // The order sets what a mode needs: --help nothing, --info at least one scene, and a rendering
  // the checks below.
  if (o.Help) return true;
  if (o.Scenes.empty()) {
    error = "no scene given";
    return false;
  }
  if (o.Info) return true;
  if (o.BatchFormat && !ImageFormatNamed(*o.BatchFormat)) {
    error = "--format " + *o.BatchFormat + ": not an image format; one of " + ImageFormatList();
    return false;
  }
  if (!IsBatch(o)) {
    if (o.Output.empty()) {
      error = "-o OUT.bmp is missing: where should the image go?";
      return false;
    }
    if (!CheckOutput(o.Output, error)) return false;
    // 0 stands for "not given" in both fields.
    if (o.Samples == 0 && o.Seconds == 0) {
      error = "--samples N or --seconds S is missing: a rendering has no end of its own";
      return false;
    }
    return true;
  }
  if (!o.Output.empty()) {
    error = "-o names one image; a batch writes each image next to its scene or into --out-dir";
    return false;
  }
  if (!o.OutDir.empty() && !std::filesystem::is_directory(o.OutDir)) {
    error = "--out-dir " + o.OutDir + ": no such folder";
    return false;
  }
  if (o.Seconds > 0) {
    error = "--seconds applies to one scene; a batch renders each scene to --samples";
    return false;
  }
  // A probe makes the step 2, otherwise it is 4. N = 10 is a multiple of 2 but not of 4: in steps
  // of 4 the count would go 4, 8, 12 and miss it.
  int32_t step = SamplesPerTick(!o.Probe.empty());
  if (o.Samples == 0 || o.Samples % step != 0) {
    error = "a batch needs --samples N with N a multiple of " + std::to_string(step) +
            ": it moves on only when the shown count is exactly N";
    return false;
  }
  return true;
}

}  // namespace

int32_t SamplesPerTick(bool imageBasedLighting) {
  return imageBasedLighting ? 2 : 4;
}

bool IsBatch(const TRenderOptions& o) {
  // A list or a shard makes a batch even of a single scene, so that a task obeys the same rules
  // however many scenes it has.
  return o.Scenes.size() > 1 || !o.List.empty() || !o.Shard.empty();
}

bool ParseRenderOptions(int argc, const char* const* argv, TRenderOptions& options,
                        std::string& error) {
  TParser parser(argc, argv, error);
  if (!parser.Run(options)) return false;
  // Scenes from the list are added behind those named as arguments, and this order fixes the
  // positions that --shard divides.
  if (!options.List.empty() && !ReadSceneList(options.List, options.Scenes, error)) return false;
  // Parsed here rather than in TParser because Task is derived from the text, and for "slurm" from
  // the environment.
  if (!options.Shard.empty() && !ParseShard(options.Shard, std::getenv, options.Task, error))
    return false;
  return CheckCombination(options, error);
}

std::string RenderUsage() {
  std::string text = kUsageIntro;
#define SETTING(name, ...) text += HelpLine(kSetting##name);
#include "session/settings.inc"
  // Formats are sorted into two lists by their Linear flag, so a format added to ImageFormats
  // shows up in the help by itself.
  std::string shown, linear;
  for (const TImageFormat& f : ImageFormats())
    (f.Linear ? linear : shown) += std::string(" .") + f.Extension;
  text +=
      "\nImage formats, by the extension of -o or by --format:\n"
      "  " +
      shown +
      "   the image shown, 8 bits a channel\n"
      "  " +
      linear +
      "   the linear image, before gamma and clamping; .exr in half\n"
      "                    floats, or in 32-bit floats with --float\n";
  return text;
}

void ApplyRenderOptions(const TRenderOptions& o, TProgram& p) {
// A setting that was not given leaves the program's value alone.
#define SETTING(name, ...) \
  if (o.name) p.name = *o.name;
// OPTION lines expand to nothing here, so they are not copied into the program.
#define OPTION(...)
#include "session/settings.inc"
  // Copied whether or not the switch was given, unlike the settings above.
  p.Scene.UseCaustics = o.Caustics;
  // For a single scene BatchSamples keeps the value the program already has.
  if (IsBatch(o)) p.BatchSamples = o.Samples;
}
