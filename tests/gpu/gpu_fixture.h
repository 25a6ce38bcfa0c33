#pragma once
// Shared set-up of the GPU tests: a headless context on Mesa (llvmpipe where
// there is no GPU), a device, and helpers that assemble small shaders and
// draw pre-transformed quads.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "gpu/egl_context.h"
#include "gpu/shader_assembler.h"

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = CreateEglContext();
    device_ = CreateDevice(64, 64);
    quad_ = CreateVertexBuffer(*device_, 4 * sizeof(TQuadVertex));
  }

  void TearDown() override {
    for (TVertexShader& s : vertexShaders_) ReleaseShader(s);
    for (TPixelShader& s : pixelShaders_) ReleaseShader(s);
    ReleaseVertexBuffer(quad_);
    ReleaseDevice(*device_);
    DestroyEglContext(context_);
  }

  TDevice& Device() { return *device_; }

  // A fresh device with a back buffer of the given size.
  void ResizeDevice(int width, int height) {
    ReleaseDevice(*device_);
    device_ = CreateDevice(width, height);
  }

  // Assembles a text; the shader lives until the end of the test.
  const TPixelShader* Pixel(const std::string& text) {
    TShaderCode code = AssembleShader("test.psh", text);
    pixelShaders_.push_back(CreatePixelShader("test.psh", code.Glsl, code.ConstantCount));
    return &pixelShaders_.back();
  }
  const TVertexShader* Vertex(const std::string& text) {
    TShaderCode code = AssembleShader("test.vsh", text);
    vertexShaders_.push_back(CreateVertexShader("test.vsh", code.Glsl, code.ConstantCount));
    return &vertexShaders_.back();
  }

  // Draws the pre-transformed quad (x0, y0)-(x1, y1) in pixels with texture
  // coordinates (u0, v0)-(u1, v1), in strip order, with no vertex shader.
  void DrawQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1) {
    TQuadVertex v[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, u0, v0, 0, 0},
                        {x1, y0, 0, 1, 0xFFFFFFFF, u1, v0, 0, 0},
                        {x0, y1, 0, 1, 0xFFFFFFFF, u0, v1, 0, 0},
                        {x1, y1, 0, 1, 0xFFFFFFFF, u1, v1, 0, 0}};
    std::memcpy(Lock(quad_, 0, 0), v, sizeof v);
    Unlock(quad_);
    SetFVF(Device(), kQuadFVF);
    SetVertexShader(Device(), nullptr);
    SetStreamSource(Device(), &quad_, 0, sizeof(TQuadVertex));
    ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleStrip, 0, 2));
  }

  void SetPixelConstant(int index, float x, float y, float z, float w) {
    float v[4] = {x, y, z, w};
    SetPixelShaderConstantF(Device(), index, v, 1);
  }

  // A float render target of the given size, current with no depth buffer.
  TSurface FloatTarget(TTexture& texture, int width, int height) {
    texture = CreateTexture(Device(), width, height, 1, fmtA32B32G32R32F);
    TSurface surface = GetSurfaceLevel(texture);
    SetRenderTarget(Device(), surface);
    SetDepthStencilSurface(Device(), nullptr);
    SetRenderState(Device(), TRenderState::ZEnable, 0);
    return surface;
  }

  // Texel (x, y) of an RGBA read-back of the given width.
  static const float* Texel(const std::vector<float>& rgba, int width, int x, int y) {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }

 private:
  TEglContext context_;
  std::unique_ptr<TDevice> device_;
  TVertexBuffer quad_;
  std::deque<TVertexShader> vertexShaders_;
  std::deque<TPixelShader> pixelShaders_;
};
