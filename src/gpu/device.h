#pragma once
// The graphics device of the GPU passes: textures, surfaces, vertex buffers,
// shaders, render states and queries with the semantics of a Direct3D 9
// device, on top of whatever OpenGL 4.5 core context is current.
//
// Conventions kept for the passes' matrices and shader texts:
// - clip-space depth runs 0..1, and row 0 of every target and texture is its
//   top row (uploads, read-backs and the rendered image alike);
// - pixel centres lie at integer window coordinates (the generated vertex
//   programs shift clip space by half a pixel of the current viewport);
// - triangles that appear counter-clockwise on screen are culled by default;
// - pre-transformed (XYZRHW) vertices are in pixels of the render target;
// - samplers default to point filtering and wrap addressing;
// - setting a render target resets the viewport to the whole target.
// Every operation acts at once; none of them can fail except where a result
// says so, so the callers need no retry loops.
//
// The device keeps a record of what the context holds and changes only what
// differs from it, so another user of the context must leave its state as
// the device set it, apart from the clip conventions, which the first draw
// after each Present checks.
// Another device may draw in the same context.
//
// The objects are held by opaque handles, None for none: only the device
// knows what stands behind them, and nothing here needs an OpenGL header. No
// handle is given out twice, even where the driver gives a released object's
// name to a new one (cf. the generation counters of sokol_gfx's ids).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TFormat : uint32_t {
  fmtA8R8G8B8 = 21,  // 8-bit colour; bytes B, G, R, A in memory
  fmtD16 = 80,
  fmtA16B16G16R16F = 113,
  fmtA32B32G32R32F = 116,
  // Our own: one half float a texel, read back and looked up in all four
  // channels. For targets whose passes write one value into every channel
  // (distances, depths): the same lookups as A16B16G16R16F for a quarter of
  // the memory the rasteriser writes, clears, copies and filters.
  fmtR16FReplicated = 0x10000 + 111,
};

enum class TTextureId : uint64_t { None = 0 };
enum class TDepthBufferId : uint64_t { None = 0 };
enum class TBufferId : uint64_t { None = 0 };
enum class TProgramId : uint64_t { None = 0 };
enum class TQueryId : uint64_t { None = 0 };

struct TTexture {
  TTextureId Name{};  // None: no texture (an empty slot samples as (0, 0, 0, 1))
  bool Cube = false;
  int32_t Width = 0, Height = 0, Levels = 0;
  TFormat Format = fmtA8R8G8B8;
  std::vector<uint8_t> Staging;  // CPU copy of level 0 while it is locked
};

// A level-0 image of a texture or cube face, or a depth buffer. Texture
// surfaces only point at their texture; depth surfaces own their buffer.
struct TSurface {
  TTextureId Texture{};
  int32_t Face = -1;       // cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z), -1 for 2-D
  TDepthBufferId Depth{};  // a depth buffer
  int32_t Width = 0, Height = 0;
  TFormat Format = fmtA8R8G8B8;
};

struct TViewport {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
  bool operator==(const TViewport&) const = default;
};

struct TLockedRect {
  int32_t Pitch = 0;  // bytes per row
  void* Bits = nullptr;
};

// Several buffers may share one device buffer, each at its own offset, so
// that a run of them can be drawn at once; the device buffer goes with the
// last of them released.
struct TVertexBuffer {
  TBufferId Name{};
  uint32_t Offset = 0;           // bytes into the device buffer Name
  std::shared_ptr<void> Shared;  // held by every buffer on Name
  std::vector<uint8_t> Data;     // the managed copy, uploaded on unlock
};

// 32-bit vertex indices in a device buffer, read from the first vertex of
// stream 0 on.
struct TIndexBuffer {
  TBufferId Name{};
  uint32_t Count = 0;
};

// One element of a vertex declaration, fields as the declaration tables give them.
struct TVertexElement {
  uint16_t Stream;
  uint16_t Offset;
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};

enum : uint8_t {
  declFloat1 = 0,
  declFloat2 = 1,
  declFloat3 = 2,
  declFloat4 = 3,
  declColor = 4,
  declUnused = 17,
};
enum : uint8_t { usagePosition = 0, usageNormal = 3, usageTexCoord = 5, usageColor = 10 };

struct TVertexDeclaration {
  std::vector<TVertexElement> Elements;  // up to the end marker (stream 0xFF)
};

// Pre-transformed position with reciprocal w, diffuse colour, two 2-D
// texture coordinate sets: the 36-byte screen-quad vertex.
constexpr uint32_t kQuadFVF = 0x244;

struct TQuadVertex {
  float X, Y, Z, Rhw;  // pixels of the target, depth, 1 / w
  uint32_t Diffuse;    // 0xAARRGGBB
  float U0, V0, U1, V1;
};
static_assert(sizeof(TQuadVertex) == 36);

struct TVertexShader {
  std::string Name;
  TProgramId Program{};
  int32_t ConstantCount = 0;  // registers c0 .. ConstantCount - 1 are read
};

struct TPixelShader {
  std::string Name;
  TProgramId Program{};
  int32_t ConstantCount = 0;
};

struct TQuery {
  TQueryId Name{};
  bool Issued = false;
};

enum class TRenderState { ZEnable, FillMode, ZFunc, CullMode };
enum : uint32_t { fillPoint = 1, fillWireframe = 2, fillSolid = 3 };
enum : uint32_t { cullNone = 1, cullCW = 2, cullCCW = 3 };
enum : uint32_t {
  cmpNever = 1,
  cmpLess = 2,
  cmpEqual = 3,
  cmpLessEqual = 4,
  cmpGreater = 5,
  cmpNotEqual = 6,
  cmpGreaterEqual = 7,
  cmpAlways = 8,
};

enum class TSamplerState { MinFilter, MagFilter };
enum : uint32_t { filterPoint = 1, filterLinear = 2 };

enum : uint32_t { clearTarget = 1, clearZBuffer = 2 };
enum class TPrimitive { TriangleList, TriangleStrip };
enum class TIssue { Begin, End };
enum class TQueryAnswer { Ready, NotReady, Failed };

constexpr int kSamplerCount = 16;
constexpr int kVertexConstantCount = 256;
constexpr int kPixelConstantCount = 32;

// The device's OpenGL objects, the state its operations set and what of it
// the context holds, so that a draw changes only what differs: the device's
// own business.
struct TDeviceState;

struct TDevice {
  int32_t Width = 0, Height = 0;  // back buffer
  int32_t MaxTextureSide = 0;     // the largest texture's side the device takes
  TTexture BackBuffer;            // RGBA8, the shown image
  TSurface BackBufferSurface;
  TSurface DefaultDepth;              // D16, the back buffer's size
  std::function<void()> PresentHook;  // called by Present, e.g. to repaint a window
  std::unique_ptr<TDeviceState> State;
  ~TDevice();
};

// Creates the device objects in the current context: an RGBA8 back buffer and
// a D16 depth buffer of width x height, the default states. Throws
// std::runtime_error when a built-in program does not compile.
std::unique_ptr<TDevice> CreateDevice(int32_t width, int32_t height);
void ReleaseDevice(TDevice& device);

// Textures: levels 0 makes a full mip chain. Level-0 contents start undefined.
TTexture CreateTexture(TDevice& device, int32_t width, int32_t height, int32_t levels,
                       TFormat format);
TTexture CreateCubeTexture(TDevice& device, int32_t edge, int32_t levels, TFormat format);
void ReleaseTexture(TTexture& texture);
TSurface GetSurfaceLevel(const TTexture& texture);
TSurface GetCubeMapSurface(const TTexture& texture, int32_t face);
TSurface CreateDepthStencilSurface(TDevice& device, int32_t width, int32_t height);
void ReleaseSurface(TSurface& surface);

// Level 0 of a 2-D texture as rows of Pitch bytes, row 0 at the top; with
// discard the previous contents need not be kept. Unlock uploads it and makes
// the texture's further levels, if it has any, from it.
TLockedRect LockRect(TTexture& texture, bool discard);
void UnlockRect(TTexture& texture);

TVertexBuffer CreateVertexBuffer(TDevice& device, uint32_t length);
// count buffers of length bytes, consecutive in one device buffer: buffer i
// starts at i x length.
std::vector<TVertexBuffer> CreateVertexBuffers(TDevice& device, uint32_t length, int32_t count);
void ReleaseVertexBuffer(TVertexBuffer& buffer);
void* Lock(TVertexBuffer& buffer, uint32_t offset, uint32_t size);
void Unlock(TVertexBuffer& buffer);

TIndexBuffer CreateIndexBuffer(TDevice& device, const uint32_t* indices, uint32_t count);
void ReleaseIndexBuffer(TIndexBuffer& buffer);

TVertexDeclaration CreateVertexDeclaration(const TVertexElement* elements);
void SetVertexDeclaration(TDevice& device, const TVertexDeclaration& declaration);
// Only kQuadFVF is a vertex format of its own; any other value leaves none.
void SetFVF(TDevice& device, uint32_t fvf);
void SetStreamSource(TDevice& device, const TVertexBuffer* buffer, uint32_t offset,
                     uint32_t stride);
void SetIndices(TDevice& device, const TIndexBuffer* buffer);

TSurface GetRenderTarget(const TDevice& device);
TSurface GetDepthStencilSurface(const TDevice& device);
TViewport GetViewport(const TDevice& device);
void SetRenderTarget(TDevice& device, const TSurface& surface);
// Target 1 takes what a pixel shader writes to oC1, beside target 0 (of the
// same size), until an empty surface takes it away; index 0 is the call
// above. Clear clears target 0 only.
void SetRenderTarget(TDevice& device, uint32_t index, const TSurface& surface);
void SetDepthStencilSurface(TDevice& device, const TSurface* surface);
void SetViewport(TDevice& device, const TViewport& viewport);

// Clears the viewport's rectangle of the target (colour as 0xAARRGGBB) and/or
// of the depth buffer.
void Clear(TDevice& device, uint32_t flags, uint32_t color, float z);
inline void BeginScene(TDevice&) {}  // nothing to bracket here
inline void EndScene(TDevice&) {}
void SetRenderState(TDevice& device, TRenderState state, uint32_t value);
void SetSamplerState(TDevice& device, int sampler, TSamplerState state, uint32_t value);
void SetTexture(TDevice& device, int sampler, const TTexture* texture);
void SetVertexShader(TDevice& device, const TVertexShader* shader);
void SetPixelShader(TDevice& device, const TPixelShader* shader);
void SetVertexShaderConstantF(TDevice& device, int start, const float* data, int count);
void SetPixelShaderConstantF(TDevice& device, int start, const float* data, int count);

// Draws count triangles from startVertex of stream 0. Returns false, drawing
// nothing, without a vertex format, a stream or a pixel shader, or when
// untransformed vertices meet no vertex shader.
bool DrawPrimitive(TDevice& device, TPrimitive type, uint32_t startVertex, uint32_t count);
// Draws count triangles whose vertices the index buffer names from
// startIndex on. Returns false, drawing nothing, where DrawPrimitive would,
// without an index buffer, or when the indices asked for lie beyond it.
bool DrawIndexedPrimitive(TDevice& device, TPrimitive type, uint32_t startIndex, uint32_t count);

// Whole-surface copy between colour surfaces, stretched without filtering.
void StretchRect(TDevice& device, const TSurface& source, const TSurface& target);
void ColorFill(TDevice& device, const TSurface& surface, uint32_t color);
// The whole colour surface set to one value per channel, in the surface's own
// format (a value beyond a half float's range becomes infinity there).
void FillSurface(TDevice& device, const TSurface& surface, float r, float g, float b, float a);
void Present(TDevice& device);
// Waits until the device has carried out everything asked of it so far.
void Finish(TDevice& device);

TQuery CreateQuery(TDevice& device);
void ReleaseQuery(TQuery& query);
void Issue(TQuery& query, TIssue what);
// The number of samples that passed between Begin and End; NotReady while the
// device is still working (flush pushes the work on), Failed for a query never issued.
TQueryAnswer GetData(TQuery& query, uint32_t& samples, bool flush);
// The same count, waited for without polling: the calling thread sleeps until
// the device has it. Failed for a query never issued.
TQueryAnswer WaitForData(TQuery& query, uint32_t& samples);

// Level 0 of a colour surface as RGBA floats, row 0 first; empty for depth.
std::vector<float> ReadSurface(const TSurface& surface);

// Compiles a program generated by the shader assembler (constant registers
// c0 .. constantCount - 1). Throws std::runtime_error naming the shader when
// the driver rejects it.
TVertexShader CreateVertexShader(const std::string& name, const std::string& glsl,
                                 int32_t constantCount);
TPixelShader CreatePixelShader(const std::string& name, const std::string& glsl,
                               int32_t constantCount);
void ReleaseShader(TVertexShader& shader);
void ReleaseShader(TPixelShader& shader);
