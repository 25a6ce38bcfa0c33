#pragma once
// Low-discrepancy and pseudo-random numbers shared by the whole program.

#include <cstdint>

// Radical inverse of i in base b (Halton numbers), single precision; 0 for i <= 0
// and for bases below 2.
float RadicalInverse(int32_t i, int32_t b);

// The seed of the one shared linear congruential generator. Seeded from the
// clock at start-up and reseeded per photon by the global photon pass.
extern uint32_t RandomSeed;

// seed <- seed * 134775813 + 1 (mod 2^32); returns seed / 2^32 in [0, 1).
float RandomUniform();
