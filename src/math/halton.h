#pragma once
// Low-discrepancy and pseudo-random numbers shared by the whole program.

#include <cstdint>

// Radical inverse of i in base b (Halton numbers), single precision; 0 for i <= 0
// and for bases below 2.
float RadicalInverse(int32_t i, int32_t b);

// seed <- seed * 134775813 + 1 (mod 2^32); returns seed / 2^32 in [0, 1).
// The seed belongs to its caller (a photon, a pixel), so that sequences on
// different threads never touch each other.
float RandomUniform(uint32_t& seed);

// A seed for the stream of item `index` of a pass: the index scrambled, so
// that neighbouring items do not start from neighbouring seeds (the
// congruence would carry their closeness into their first numbers).
uint32_t SeedOf(uint32_t pass, uint32_t index);
