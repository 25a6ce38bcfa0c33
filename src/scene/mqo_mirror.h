#pragma once
// The mirrored copies of an object that the modeller shows but does not
// store in the document.

#include <cstdint>

#include "scene/mqo.h"

// Adds to the object one copy for every non-empty combination of the axes
// set in `axes` (1 = X, 2 = Y, 4 = Z), reflected across the planes through
// `origin`: one axis gives one copy, three axes seven. A copy reflected across
// an odd number of axes has its windings reversed, so that it keeps its
// outward side. With `connect`, a vertex lying on a mirror plane is shared
// with the copy it would otherwise be duplicated into, so that smoothing runs
// across the seam. Returns the number of copies added.
int32_t AddMirrorPieces(TMQOObject& object, int32_t axes, TVector origin, bool connect);

// 1 + the copies that AddMirrorPieces adds for these axes.
int32_t MirrorPieceCount(int32_t axes);
