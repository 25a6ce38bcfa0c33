#pragma once
// The settings table (settings.inc): every setting of the program state and
// every option of lumivane-render, declared once with its name, default,
// limits, command-line flag and help. The program state takes its defaults
// from it, the dialogs the ranges and steps of their spin edits, and
// lumivane-render its flags, their checks and --help, so that a new setting
// is one line of the table.

#include <cstdint>
#include <limits>
#include <string>

#include "math/vector.h"

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The values a setting takes: from Min to Max, or above Min when MinExcluded;
// a spin edit steps by Step.
struct TLimits {
  double Min, Max;
  bool MinExcluded;
  int32_t Step;
};

constexpr TLimits kAnyValue{-kNoLimit, kNoLimit, false, 0};
constexpr TLimits Between(double min, double max, int32_t step = 0) {
  return {min, max, false, step};
}
constexpr TLimits Above(double min) {
  return {min, kNoLimit, true, 0};
}

struct TImageSize {
  int32_t Width, Height;
};

// One line of the table.
template <typename T>
struct TSetting {
  const char* Name;  // as the program state calls it
  T Default;
  TLimits Limits;
  const char* Flag;      // lumivane-render's; "" for none
  const char* Argument;  // what follows the flag in --help; "" for a switch
  const char* Help;
};

// kSettingGEmit, kSettingSize, ...: the lines of the table.
#define SETTING(name, type, value, limits, flag, argument, help) \
  inline const TSetting<type> kSetting##name{#name, value, limits, flag, argument, help};
#include "session/settings.inc"

// The program state's settings, each at its default.
struct TSettings {
#define SETTING(name, type, ...) type name = kSetting##name.Default;
#define OPTION(...)
#include "session/settings.inc"
};
