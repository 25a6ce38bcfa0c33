#pragma once
// Copies the per-pixel arrays into the dynamic float textures the GPU passes
// read: four floats per texel, only the top-left Width x Height region of
// the larger square texture.

struct TProgram;
struct TTexture;

// Hit points (w 1), lobe axes (w 0), colours with the lobe exponent in w,
// emission (w 1).
void UploadPixelTextures(const TProgram& program, TTexture& position, TTexture& axis,
                         TTexture& color, TTexture& emission);

// Caustic radiance times factor (2 with image-based lighting, else 1), w 1.
void UploadCausticTexture(const TProgram& program, TTexture& caustic, float factor);
