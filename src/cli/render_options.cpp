#include "cli/render_options.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "session/program_state.h"

const char* const kRenderUsage =
    "usage: lumivane-render [options] SCENE.mqo -o OUT.bmp (--samples N | --seconds S)\n"
    "       lumivane-render [options] --samples N SCENE.mqo SCENE.mqo...\n"
    "       lumivane-render --info SCENE.mqo...\n"
    "\n"
    "Renders one scene until the shown sample count reaches N or S seconds have\n"
    "passed, and saves the shown image. With several scenes it renders them as a\n"
    "batch: each until exactly N samples, its image saved next to it under the\n"
    "scene's name with .bmp (N must then be a multiple of 4, or of 2 with --ibl).\n"
    "\n"
    "  -o FILE              the image to write (.bmp), one scene only\n"
    "  --samples N          stop at N shown samples (4 per tick, 2 with --ibl)\n"
    "  --seconds S          stop after S seconds of rendering, one scene only\n"
    "  --size W H           image size in pixels (default 512 512)\n"
    "  --camera-pos X,Y,Z   eye position (default 0,0,-13)\n"
    "  --look-at X,Y,Z      look-at point (default 0,0,0)\n"
    "  --gemit N            global photons to emit, 1000-10000000 (default 200000)\n"
    "  --ggather N          global photons per estimate, 50-10000 (default 200)\n"
    "  --cemit N            caustic photons to emit, 1000-10000000 (default 300000)\n"
    "  --cgather N          caustic photons per estimate, 50-10000 (default 300)\n"
    "  --caustics           trace caustic photons and run the caustic pass\n"
    "  --sm-bias B          shadow-map depth bias (default 0.003)\n"
    "  --fg-bias B          final-gathering depth bias (default 0.0001)\n"
    "  --scale K            image scaling factor (default 1.0)\n"
    "  --ibl PROBE.hdr      light the scene with an angular-map light probe\n"
    "  --info               load each scene and describe it instead of rendering\n"
    "  --help               show this text\n";

namespace {

bool ParseInt(const char* text, int32_t& value) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && p != text;
}

bool ParseFloat(const char* text, float& value) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && p != text && std::isfinite(value);
}

bool ParseVector(const std::string& text, TVector& v) {
  float c[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t comma = text.find(',', start);
    if ((i < 2) != (comma != std::string::npos)) return false;
    std::string part = text.substr(start, i < 2 ? comma - start : std::string::npos);
    if (!ParseFloat(part.c_str(), c[i])) return false;
    start = comma + 1;
  }
  v = {c[0], c[1], c[2]};
  return true;
}

// Reads the options; checks that need all of them come after.
class TParser {
 public:
  TParser(int argc, const char* const* argv, std::string& error)
      : argc_(argc), argv_(argv), error_(error) {}

  bool Run(TRenderOptions& o) {
    for (i_ = 1; i_ < argc_; ++i_) {
      std::string a = argv_[i_];
      bool ok = true;
      if (a == "--help") {
        o.Help = true;
      } else if (a == "--info") {
        o.Info = true;
      } else if (a == "--caustics") {
        o.Caustics = true;
      } else if (a == "-o") {
        ok = Text(a, o.Output);
      } else if (a == "--samples") {
        ok = Int(a, 1, 1 << 30, o.Samples);
      } else if (a == "--seconds") {
        float s;
        ok = Float(a, s) && Positive(a, s);
        o.Seconds = s;
      } else if (a == "--size") {
        ok = Int(a, 1, 8192, o.Width) && Int(a, 1, 8192, o.Height);
      } else if (a == "--camera-pos" || a == "--look-at") {
        ok = Vector(a, a == "--look-at" ? o.LookAt : o.CameraPos);
      } else if (a == "--gemit" || a == "--cemit") {
        ok = OptionalInt(a, 1000, 10000000, a == "--gemit" ? o.GEmit : o.CEmit);
      } else if (a == "--ggather" || a == "--cgather") {
        ok = OptionalInt(a, 50, 10000, a == "--ggather" ? o.GGather : o.CGather);
      } else if (a == "--sm-bias" || a == "--fg-bias") {
        ok = OptionalFloat(a, a == "--sm-bias" ? o.SMBias : o.FGBias);
      } else if (a == "--scale") {
        ok = OptionalFloat(a, o.Scale) && Positive(a, *o.Scale);
      } else if (a == "--ibl") {
        ok = Text(a, o.Probe);
      } else if (a.size() > 1 && a[0] == '-') {
        return Fail("unknown option " + a);
      } else {
        o.Scenes.push_back(a);
      }
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  const char* Next() {
    if (i_ + 1 >= argc_) return nullptr;
    return argv_[++i_];
  }

  bool Text(const std::string& option, std::string& value) {
    const char* t = Next();
    if (!t) return Fail(option + " needs a file name");
    value = t;
    return true;
  }

  bool Int(const std::string& option, int32_t lo, int32_t hi, int32_t& value) {
    const char* t = Next();
    if (!t || !ParseInt(t, value))
      return Fail(option + " needs a whole number" + (t ? std::string(", not \"") + t + "\"" : ""));
    if (value < lo || value > hi)
      return Fail(option + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return true;
  }

  bool OptionalInt(const std::string& option, int32_t lo, int32_t hi,
                   std::optional<int32_t>& value) {
    int32_t v;
    if (!Int(option, lo, hi, v)) return false;
    value = v;
    return true;
  }

  bool Float(const std::string& option, float& value) {
    const char* t = Next();
    if (!t || !ParseFloat(t, value))
      return Fail(option + " needs a number" + (t ? std::string(", not \"") + t + "\"" : ""));
    return true;
  }

  bool OptionalFloat(const std::string& option, std::optional<float>& value) {
    float v;
    if (!Float(option, v)) return false;
    value = v;
    return true;
  }

  bool Positive(const std::string& option, float value) {
    return value > 0.0f || Fail(option + " must be greater than 0");
  }

  bool Vector(const std::string& option, std::optional<TVector>& value) {
    const char* t = Next();
    TVector v;
    if (!t || !ParseVector(t, v))
      return Fail(option + " needs three numbers X,Y,Z" +
                  (t ? std::string(", not \"") + t + "\"" : ""));
    value = v;
    return true;
  }

  int argc_;
  const char* const* argv_;
  std::string& error_;
  int i_ = 0;
};

bool CheckCombination(const TRenderOptions& o, std::string& error) {
  if (o.Help) return true;
  if (o.Scenes.empty()) {
    error = "no scene given";
    return false;
  }
  if (o.Info) return true;
  if (o.Scenes.size() == 1) {
    if (o.Output.empty()) {
      error = "-o OUT.bmp is missing: where should the image go?";
      return false;
    }
    if (o.Samples == 0 && o.Seconds == 0) {
      error = "--samples N or --seconds S is missing: a rendering has no end of its own";
      return false;
    }
    return true;
  }
  if (!o.Output.empty()) {
    error = "-o names one image; a batch writes each image next to its scene";
    return false;
  }
  if (o.Seconds > 0) {
    error = "--seconds applies to one scene; a batch renders each scene to --samples";
    return false;
  }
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

bool ParseRenderOptions(int argc, const char* const* argv, TRenderOptions& options,
                        std::string& error) {
  TParser parser(argc, argv, error);
  return parser.Run(options) && CheckCombination(options, error);
}

void ApplyRenderOptions(const TRenderOptions& o, TProgram& p) {
  if (o.CameraPos) p.CameraPos = *o.CameraPos;
  if (o.LookAt) p.CameraLookAt = *o.LookAt;
  if (o.GEmit) p.GEmit = *o.GEmit;
  if (o.GGather) p.GGather = *o.GGather;
  if (o.CEmit) p.CEmit = *o.CEmit;
  if (o.CGather) p.CGather = *o.CGather;
  if (o.SMBias) p.SMBias = *o.SMBias;
  if (o.FGBias) p.FGBias = *o.FGBias;
  if (o.Scale) p.Scale = *o.Scale;
  p.Scene.UseCaustics = o.Caustics;
  if (o.Scenes.size() > 1) p.BatchSamples = o.Samples;
}
