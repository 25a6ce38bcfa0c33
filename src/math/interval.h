#pragma once
// An ordered pair of ray parameters, Near <= Far.

struct TInterval {
  float Near, Far;
};

inline TInterval IntervalMake(float a, float b) {
  if (a < b || a == b) return {a, b};
  return {b, a};
}
