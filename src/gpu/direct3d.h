#pragma once
// Creation of the device, the vertex declaration of the scene and radiance
// meshes, and the shader programs from their names.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/device.h"

TVertexElement MakeVertexElement(uint16_t stream, uint16_t offset, uint8_t type, uint8_t method,
                                 uint8_t usage, uint8_t usageIndex);

// Position, normal, texture coordinate 0 (u, v) and texture coordinate 1
// (the radiance) of the 44-byte mesh vertex, then the end marker.
std::array<TVertexElement, 5> MeshVertexElements();

// The device of a client area of width x height, in the OpenGL context that
// is current. Throws std::runtime_error saying what is missing when there is
// no current context or it offers less than OpenGL 4.5.
std::unique_ptr<TDevice> CreateD3DDevice(int32_t width, int32_t height);

// The shader of a name (compared without regard to case), assembled and
// linked. Throws std::runtime_error naming the shader for an unknown name, a
// text of the other kind, or a text that does not assemble.
TVertexShader LoadVertexShader(const std::string& name, TDevice& device);
TPixelShader LoadPixelShader(const std::string& name, TDevice& device);
