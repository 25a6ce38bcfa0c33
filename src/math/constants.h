#pragma once
// π, once. Single-precision code takes kPiF, so that its arithmetic stays in
// float; double-precision code takes kPi.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;

// π cut after six decimals, a little below kPiF. The angular-map scale, the
// lobe weights of glossy and coated surfaces and the filter of the
// environment statistics were made with it, and their results depend on it.
inline constexpr float kPiCut = 3.141592f;

// π and 2π rounded to six decimals, a little above kPiF and 2 kPiF: the
// hemisphere factors of the grid irradiance are written with them, and its
// results depend on them.
inline constexpr float kPiRounded = 3.141593f;
inline constexpr float kTwoPiRounded = 6.283185f;
