/*
 * Carries a Direct3D 9 style drawing interface out on OpenGL. Setters mostly record what the
 * caller wants in TDeviceState; a draw or Clear then compares that with TApplied, the record of
 * what the context holds, and sends the differences. Render targets, depth surfaces and sampler
 * filters go to OpenGL at once. Functions that touch the context through the state call
 * TakeContext first, since it may discard the record they are about to compare with. Locked
 * textures and vertex buffers are written in CPU memory and uploaded on unlock. An OpenGL context
 * must be current from CreateDevice through ReleaseDevice.
 */
#include "gpu/device.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "gpu/gl_names.h"
#include "gpu/shader_assembler.h"

// An attribute of the current vertex format, resolved to a shader input location.
struct TVertexAttribute {
  GLuint Location;
  GLint Size;  // components, or GL_BGRA for a packed colour
  GLenum Type;
  GLboolean Normalized;
  GLuint Offset;
  // Compared member by member, so that SetVertexInput can tell with one vector comparison whether
  // a format must be specified again.
  bool operator==(const TVertexAttribute&) const = default;
};

// Never a handle: what the context holds is not known.
template <class THandle>
constexpr THandle kUnknown = static_cast<THandle>(~uint64_t{0});

// The default texture is the unknown handle, not None, so the first AttachColor on a fresh record
// differs from whatever it is given and reaches OpenGL.
struct TAttachment {
  TTextureId Texture = kUnknown<TTextureId>;
  int32_t Face = -1;
};

// What a program was last given: its constant registers and the vector that
// depends on the viewport.
struct TProgramUniforms {
  // False until SetUniforms has run once for the program; until then the values below are
  // placeholders and must not be taken for what the program holds.
  bool Known = false;
  std::vector<float> Constants;
  float ViewportDependent[4] = {};
};

// What the context holds of the device's state, by handle, so that an
// operation changes only what differs from it; a new record knows nothing.
// Handles are never given out twice, so a new object made under a released
// one's name is never taken for it.
struct TApplied {
  bool Bound = false;        // the device's objects and the state it never changes
  bool Known = false;        // the viewport, the render states and the textures
  bool ClipChecked = false;  // the clip conventions, since the last Present
  TViewport Viewport;
  bool ZEnable = false;
  uint32_t FillMode = 0, ZFunc = 0, CullMode = 0;
  // These start as None and not as unknown, which holds because TakeContext empties the texture
  // units whenever it starts using a new record.
  TTextureId Textures[kSamplerCount] = {};
  // Unknown differs from None as well as from real programs, so the first draw sets both stages.
  TProgramId VertexProgram = kUnknown<TProgramId>, PixelProgram = kUnknown<TProgramId>;
  bool FormatKnown = false;
  std::vector<TVertexAttribute> VertexFormat;
  TBufferId Stream = kUnknown<TBufferId>;
  uint32_t StreamOffset = 0, StreamStride = 0;
  TBufferId Indices = kUnknown<TBufferId>;
  std::unordered_map<TProgramId, TProgramUniforms> Uniforms;
  // The framebuffers' attachments, set as soon as a target is.
  TAttachment Color, SecondColor, CopySource, CopyTarget;
  TDepthBufferId Depth = kUnknown<TDepthBufferId>;
};

// Holds the OpenGL objects the device owns, the state the caller has asked for, and in Applied the
// state already sent. Setters change the middle part, and Applied may change only together with
// the OpenGL call it describes, or later draws skip a call they need.
struct TDeviceState {
  GLuint Framebuffer = 0, CopySource = 0, CopyTarget = 0;
  GLuint VertexArray = 0, Pipeline = 0;
  GLuint Samplers[kSamplerCount] = {};
  // Drawn with when the quad format is set and the caller has set no vertex shader.
  TVertexShader QuadProgram;  // pass-through for pre-transformed vertices

  // Current state.
  TSurface RenderTarget, DepthStencil;
  TViewport Viewport;
  bool ZEnable = true;
  uint32_t FillMode = fillSolid, ZFunc = cmpLessEqual, CullMode = cullCCW;
  // What is set is held by handle, so that releasing an object while it is
  // set leaves nothing dangling: OpenGL unbinds it.
  TTextureId Textures[kSamplerCount] = {};
  TVertexShader VertexShader;  // Program None: none
  TPixelShader PixelShader;
  float VertexConstants[kVertexConstantCount][4] = {};
  float PixelConstants[kPixelConstantCount][4] = {};
  std::vector<TVertexAttribute> VertexFormat;
  // Set by SetFVF and cleared by SetVertexDeclaration; it permits a draw without a vertex shader.
  bool PreTransformed = false;
  bool HasVertexFormat = false;
  // The handle goes with StreamOffset, which already includes the place of the vertex buffer
  // within its shared device buffer.
  TBufferId Stream{};
  uint32_t StreamOffset = 0, StreamStride = 0;
  TIndexBuffer Indices;

  TApplied Applied;
};

// Defined here because TDeviceState is a complete type only in this file. It does not delete the
// OpenGL names held in the state; ReleaseDevice must do that while the context is current.
TDevice::~TDevice() = default;

namespace {

// The device that last used the context on this thread (a context is
// current on one thread). Another device's draws change what the context
// holds behind this one's record.
thread_local const TDeviceState* tContextUser = nullptr;

// Binds the device's objects and sets the state that it never changes, when
// its record of the context is new. Not at every draw: with the rest of the
// state left as it was, a glUseProgram(0) before each draw made llvmpipe do
// a large copy inside every draw (the layer radiance pass: 15 ms to 200 ms).
void TakeContext(TDeviceState& d) {
  // The pointer is only compared, never followed, so it may outlive its device. A new device at
  // the same address still starts with Bound false and sets everything up.
  if (tContextUser != &d) {
    d.Applied = TApplied{};
    tContextUser = &d;
  }
  if (d.Applied.Bound) return;
  // A program made current with glUseProgram takes precedence over a bound program pipeline, so it
  // must be cleared for the pipeline's stages to be used.
  glUseProgram(0);
  glDisable(GL_BLEND);
  // Fills and blits obey the scissor too. Clear turns it on for its own use and must turn it off
  // again to keep this state true.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_RASTERIZER_DISCARD);
  // The colour and depth masks also limit clears, so both are fully open.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glBindFramebuffer(GL_FRAMEBUFFER, d.Framebuffer);
  glBindVertexArray(d.VertexArray);
  glBindProgramPipeline(d.Pipeline);
  for (int i = 0; i < kSamplerCount; ++i) glBindSampler(i, d.Samplers[i]);
  glBindTextures(0, kSamplerCount, nullptr);  // all empty, as the new record says
  d.Applied.Bound = true;
}

// How a format is stored and how its texels are passed to OpenGL. Bytes must agree with Format and
// Type, because LockRect computes the row pitch from it.
struct TFormatInfo {
  GLenum Internal, Format, Type;
  int32_t Bytes;  // per texel
};

TFormatInfo FormatInfo(TFormat format) {
  switch (format) {
    case fmtA16B16G16R16F:
      return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case fmtA32B32G32R32F:
      return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    case fmtR16FReplicated:
      return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case fmtD16:
      return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2};
    case fmtA8R8G8B8:
      break;
  }
  // Also the answer for a value outside the enumeration. BGRA bytes are the memory order of a
  // little-endian 0xAARRGGBB word, so packed colours upload without reordering.
  return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
}

// Lookups of a one-channel format return its value in every channel.
void ReplicateRed(GLuint texture, TFormat format) {
  // The swizzle affects shader lookups only, not attachments or read-backs; ReadSurface therefore
  // spreads the channel itself.
  if (format != fmtR16FReplicated) return;
  const GLint red[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
  glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, red);
}

// Counts the levels down to a single texel by halving the longer side, rounding down. For 640 x
// 480 the sizes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1 give 10 levels. A side of 1 or less gives
// 1.
int32_t FullChain(int32_t width, int32_t height) {
  int32_t levels = 1;
  for (int32_t size = std::max(width, height); size > 1; size /= 2) ++levels;
  return levels;
}

// 0xAARRGGBB as RGBA floats.
void Unpack(uint32_t color, float rgba[4]) {
  rgba[0] = ((color >> 16) & 0xFF) / 255.0f;
  rgba[1] = ((color >> 8) & 0xFF) / 255.0f;
  rgba[2] = (color & 0xFF) / 255.0f;
  rgba[3] = (color >> 24) / 255.0f;
}

// Relies on the cmp values being consecutive from cmpNever to cmpAlways in the order of the table.
// A value outside that range is treated as less-or-equal.
GLenum CompareFunction(uint32_t value) {
  static const GLenum kFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return value >= cmpNever && value <= cmpAlways ? kFunctions[value - cmpNever] : GL_LEQUAL;
}

// Attaches level 0 of the surface's texture, or one cube face when Face is 0 or more, and records
// it. Both the handle and the face are compared, as two faces of one cube share the handle.
void AttachColor(GLuint framebuffer, TAttachment& attached, const TSurface& surface,
                 GLenum attachment = GL_COLOR_ATTACHMENT0) {
  if (attached.Texture == surface.Texture && attached.Face == surface.Face) return;
  const GLuint texture = GlName(surface.Texture);
  if (surface.Face >= 0)
    glNamedFramebufferTextureLayer(framebuffer, attachment, texture, 0, surface.Face);
  else
    glNamedFramebufferTexture(framebuffer, attachment, texture, 0);
  attached = {surface.Texture, surface.Face};
}

// Depth 0..1 in clip space and window row 0 at the top, as the matrices and
// the texture-space lookups of the passes expect: read at the first draw of
// a frame, as another user of the context (the window toolkit painting the
// presented image) may have set OpenGL's own. Not at every draw: a query
// makes Mesa's GL thread wait until it has carried out every call before it
// (llvmpipe: ~13 % fewer samples per second). Setting it, even to what it
// is, invalidates the driver's derived state (llvmpipe: ~50 us a draw), so
// it is only set when it differs.
void KeepClipConventions(TDeviceState& d) {
  if (d.Applied.ClipChecked) return;
  // Set before the query, so the conventions are read once per frame; Present clears the flag.
  d.Applied.ClipChecked = true;
  GLint origin = 0, depth = 0;
  glGetIntegerv(GL_CLIP_ORIGIN, &origin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &depth);
  if (origin != GL_UPPER_LEFT || depth != GL_ZERO_TO_ONE)
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
}

// Sets in OpenGL what the device's state holds where it differs from what
// the context was last given.
void ApplyState(TDeviceState& d) {
  // Must come before any comparison, since it may replace Applied with an empty record.
  TakeContext(d);
  KeepClipConventions(d);
  TApplied& a = d.Applied;
  const TViewport& v = d.Viewport;
  // The depth range is part of the viewport record, so a change of MinZ or MaxZ alone also sends
  // both calls.
  if (!a.Known || v != a.Viewport) {
    glViewport(v.X, v.Y, v.Width, v.Height);
    glDepthRangef(v.MinZ, v.MaxZ);
  }
  if (!a.Known || d.ZEnable != a.ZEnable) {
    if (d.ZEnable)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
  }
  if (!a.Known || d.ZFunc != a.ZFunc) glDepthFunc(CompareFunction(d.ZFunc));
  if (!a.Known || d.CullMode != a.CullMode) {
    // The upper-left origin keeps OpenGL's facing as seen on screen, so a
    // triangle counter-clockwise on screen is front-facing to it.
    if (d.CullMode == cullCW || d.CullMode == cullCCW) {
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CCW);
      // cullCCW discards triangles that are counter-clockwise on screen. Those are front faces
      // under GL_CCW, so GL_FRONT is culled; cullCW discards the back faces.
      glCullFace(d.CullMode == cullCCW ? GL_FRONT : GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
  }
  if (!a.Known || d.FillMode != a.FillMode)
    glPolygonMode(GL_FRONT_AND_BACK, d.FillMode == fillPoint       ? GL_POINT
                                     : d.FillMode == fillWireframe ? GL_LINE
                                                                   : GL_FILL);
  // Known is not consulted here: a new record says None for each unit, and TakeContext has made
  // that true.
  for (int i = 0; i < kSamplerCount; ++i)
    if (d.Textures[i] != a.Textures[i]) {
      glBindTextureUnit(i, GlName(d.Textures[i]));
      a.Textures[i] = d.Textures[i];
    }
  // Recorded only after the calls above, which need the old values to compare with.
  a.Viewport = v;
  a.ZEnable = d.ZEnable;
  a.ZFunc = d.ZFunc;
  a.CullMode = d.CullMode;
  a.FillMode = d.FillMode;
  a.Known = true;
}

// Gives a program its constant registers and its viewport-dependent vector
// where they differ from what it was last given.
void SetUniforms(TApplied& a, TProgramId id, const float (*constants)[4], int32_t count,
                 const float viewportDependent[4], int size) {
  // Uniform values belong to the program object, so they are remembered per program and survive
  // switching between programs. A program seen for the first time gets a new entry with Known
  // false.
  TProgramUniforms& given = a.Uniforms[id];
  const GLuint program = GlName(id);
  const float* first = constants[0];
  const size_t floats = 4 * static_cast<size_t>(count);
  // The size test stands before std::equal so that the comparison cannot run past the stored
  // constants. With a count of 0 nothing is compared or sent.
  if (count > 0 && (!given.Known || given.Constants.size() != floats ||
                    !std::equal(first, first + floats, given.Constants.begin()))) {
    glProgramUniform4fv(program, kConstantsLocation, count, first);
    given.Constants.assign(first, first + floats);
  }
  if (size > 0 && (!given.Known || !std::equal(viewportDependent, viewportDependent + size,
                                               given.ViewportDependent))) {
    // The call must match the type the shader declares: four floats for the pre-transformed
    // program, two for the others.
    if (size == 4)
      glProgramUniform4fv(program, kViewportDependentLocation, 1, viewportDependent);
    else
      glProgramUniform2fv(program, kViewportDependentLocation, 1, viewportDependent);
    std::copy(viewportDependent, viewportDependent + size, given.ViewportDependent);
  }
  given.Known = true;
}

// Replaces one stage of the pipeline and leaves the other as it is, so passes that share a vertex
// shader change just the pixel program.
void SetProgramStage(TDeviceState& d, GLbitfield stage, TProgramId program, TProgramId& applied) {
  if (program == applied) return;
  glUseProgramStages(d.Pipeline, stage, GlName(program));
  applied = program;
}

// The vertex format and the stream, where they differ.
void SetVertexInput(TDeviceState& d) {
  TApplied& a = d.Applied;
  // The format is compared separately from the stream, so moving to another buffer of the same
  // layout costs one call.
  if (!a.FormatKnown || a.VertexFormat != d.VertexFormat) {
    // The previous format may have enabled locations that the new one lacks; left enabled, they
    // would still be fetched from the stream.
    for (GLuint location = 0; location < 16; ++location)
      glDisableVertexArrayAttrib(d.VertexArray, location);
    for (const TVertexAttribute& e : d.VertexFormat) {
      glEnableVertexArrayAttrib(d.VertexArray, e.Location);
      glVertexArrayAttribFormat(d.VertexArray, e.Location, e.Size, e.Type, e.Normalized, e.Offset);
      // All attributes read from binding 0, so the single glVertexArrayVertexBuffer call below
      // moves them together.
      glVertexArrayAttribBinding(d.VertexArray, e.Location, 0);
    }
    a.VertexFormat = d.VertexFormat;
    a.FormatKnown = true;
  }
  if (a.Stream != d.Stream || a.StreamOffset != d.StreamOffset ||
      a.StreamStride != d.StreamStride) {
    glVertexArrayVertexBuffer(d.VertexArray, 0, GlName(d.Stream), d.StreamOffset,
                              static_cast<GLsizei>(d.StreamStride));
    a.Stream = d.Stream;
    a.StreamOffset = d.StreamOffset;
    a.StreamStride = d.StreamStride;
  }
}

// The index buffer of the vertex array, where it differs. Bound rather than
// set by name, so that Mesa's GL thread, which follows the binding, knows the
// indices lie in a buffer and need not wait for the draw.
void SetIndexInput(TDeviceState& d) {
  // The element buffer binding is stored in the bound vertex array, so TakeContext must have bound
  // the device's array first. DrawIndexedPrimitive ensures this by calling PrepareDraw before.
  if (d.Applied.Indices == d.Indices.Name) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GlName(d.Indices.Name));
  d.Applied.Indices = d.Indices.Name;
}

// The vertex program of a draw; null when the draw cannot be made.
const TVertexShader* DrawVertexShader(const TDeviceState& d) {
  // A shader set by the caller wins over the pass-through program, even when the vertex format is
  // the pre-transformed one.
  const TVertexShader* vs = d.VertexShader.Program != TProgramId::None ? &d.VertexShader : nullptr;
  if (!vs && d.PreTransformed) vs = &d.QuadProgram;
  // A pixel shader, a vertex format and a stream are needed for any draw. The caller of this
  // function turns the null into a false result.
  if (!vs || d.PixelShader.Program == TProgramId::None || !d.HasVertexFormat ||
      d.Stream == TBufferId::None)
    return nullptr;
  return vs;
}

// The state, the shaders, their constants and the vertex input of a draw,
// where they differ from what the context holds.
void PrepareDraw(TDeviceState& d, const TVertexShader* vs) {
  // First, because it may reset Applied, and with it the uniforms, stages and vertex input that
  // the later steps compare against.
  ApplyState(d);
  TApplied& a = d.Applied;
  const TViewport& v = d.Viewport;
  // The address tells the two cases apart: DrawVertexShader returns a pointer to one of two
  // members of the state.
  if (vs == &d.QuadProgram) {
    const float viewport[4] = {float(v.X), float(v.Y), float(v.Width), float(v.Height)};
    SetUniforms(a, vs->Program, d.VertexConstants, 0, viewport, 4);
  } else {
    // Half a pixel in clip units, where the viewport is 2 wide and 2 high. At width 640 a pixel
    // spans 2/640, so half is 1/640. The y value is negative because clip y points up while rows
    // count down. The viewport must not have a zero side.
    const float pixelFix[2] = {1.0f / v.Width, -1.0f / v.Height};
    SetUniforms(a, vs->Program, d.VertexConstants, vs->ConstantCount, pixelFix, 2);
  }
  // The size of 0 keeps the null pointer from being read.
  SetUniforms(a, d.PixelShader.Program, d.PixelConstants, d.PixelShader.ConstantCount, nullptr, 0);
  SetProgramStage(d, GL_VERTEX_SHADER_BIT, vs->Program, a.VertexProgram);
  SetProgramStage(d, GL_FRAGMENT_SHADER_BIT, d.PixelShader.Program, a.PixelProgram);
  SetVertexInput(d);
}

// A list of 2 triangles takes 6 vertices, a strip of 2 takes 4. A strip of 0 would still give 2,
// so the draws handle a count of 0 themselves.
GLsizei VertexCount(TPrimitive type, uint32_t count) {
  return static_cast<GLsizei>(type == TPrimitive::TriangleList ? 3 * count : count + 2);
}

GLenum Mode(TPrimitive type) {
  return type == TPrimitive::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP;
}

// Compiles and links one stage as a separable program, which is what a program pipeline accepts.
// Returns a handle on success; on failure it deletes the program and throws with the driver's log.
TProgramId CompileProgram(const std::string& name, GLenum stage, const std::string& glsl) {
  const char* source = glsl.c_str();
  GLuint program = glCreateShaderProgramv(stage, 1, &source);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return NewHandle<TProgramId>(program);
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  // At least one character, so that there is a terminated string to print when the log is empty.
  std::string log(std::max(length, 1), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  // The log has been copied by now, and the throw below leaves no other chance to delete the
  // program.
  glDeleteProgram(program);
  throw std::runtime_error("Shader " + name +
                           ": OpenGL rejects the translated program: " + log.c_str());
}

}  // namespace

// Builds the device in dependency order: the state first, then the OpenGL objects, and last the
// targets, since SetRenderTarget binds and attaches to objects that must exist by then. Throws if
// the pass-through program is rejected.
std::unique_ptr<TDevice> CreateDevice(int32_t width, int32_t height) {
  auto device = std::make_unique<TDevice>();
  device->State = std::make_unique<TDeviceState>();
  TDeviceState& d = *device->State;
  d.QuadProgram =
      CreateVertexShader("(pre-transformed vertices)", PreTransformedVertexProgram(), 0);
  device->Width = width;
  device->Height = height;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &device->MaxTextureSide);
  device->BackBuffer = CreateTexture(*device, width, height, 1, fmtA8R8G8B8);
  device->BackBufferSurface = GetSurfaceLevel(device->BackBuffer);
  device->DefaultDepth = CreateDepthStencilSurface(*device, width, height);
  glCreateFramebuffers(1, &d.Framebuffer);
  glCreateFramebuffers(1, &d.CopySource);
  glCreateFramebuffers(1, &d.CopyTarget);
  glCreateVertexArrays(1, &d.VertexArray);
  glCreateProgramPipelines(1, &d.Pipeline);
  glCreateSamplers(kSamplerCount, d.Samplers);
  // A bound sampler object overrides the filter and wrap settings of the texture in that unit, so
  // these defaults hold for whatever texture is set there.
  for (int i = 0; i < kSamplerCount; ++i) {
    glSamplerParameteri(d.Samplers[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(d.Samplers[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(d.Samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(d.Samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(d.Samplers[i], GL_TEXTURE_WRAP_R, GL_REPEAT);
  }
  // Also sets the viewport to the full back buffer.
  SetRenderTarget(*device, device->BackBufferSurface);
  SetDepthStencilSurface(*device, &device->DefaultDepth);
  return device;
}

// Can be called again: the releases leave empty records behind, and without a state the rest is
// skipped. The texture and depth buffer come first because they do not need the state.
void ReleaseDevice(TDevice& device) {
  ReleaseTexture(device.BackBuffer);
  ReleaseSurface(device.DefaultDepth);
  if (!device.State) return;
  TDeviceState& d = *device.State;
  ReleaseShader(d.QuadProgram);
  GLuint framebuffers[] = {d.Framebuffer, d.CopySource, d.CopyTarget};
  glDeleteFramebuffers(3, framebuffers);
  glDeleteVertexArrays(1, &d.VertexArray);
  glDeleteProgramPipelines(1, &d.Pipeline);
  glDeleteSamplers(kSamplerCount, d.Samplers);
  // Afterwards the functions that use the state must not be called on this device.
  device.State.reset();
}

// A levels value of 0 or less asks for the full chain. The storage is immutable: size, format and
// level count are fixed, while the texels stay undefined until they are uploaded or rendered.
TTexture CreateTexture(TDevice&, int32_t width, int32_t height, int32_t levels, TFormat format) {
  TTexture t;
  t.Width = width;
  t.Height = height;
  t.Levels = levels > 0 ? levels : FullChain(width, height);
  t.Format = format;
  GLuint name = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &name);
  glTextureStorage2D(name, t.Levels, FormatInfo(format).Internal, width, height);
  ReplicateRed(name, format);
  t.Name = NewHandle<TTextureId>(name);
  return t;
}

TTexture CreateCubeTexture(TDevice&, int32_t edge, int32_t levels, TFormat format) {
  TTexture t;
  t.Cube = true;
  t.Width = t.Height = edge;
  t.Levels = levels > 0 ? levels : FullChain(edge, edge);
  t.Format = format;
  GLuint name = 0;
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &name);
  // For a cube map this one call allocates all six faces of each level.
  glTextureStorage2D(name, t.Levels, FormatInfo(format).Internal, edge, edge);
  ReplicateRed(name, format);
  t.Name = NewHandle<TTextureId>(name);
  return t;
}

// Resetting the record makes a second release harmless, but copies of it and surfaces taken from
// it still hold the old handle.
void ReleaseTexture(TTexture& texture) {
  GLuint name = GlName(texture.Name);
  if (name) glDeleteTextures(1, &name);
  texture = TTexture{};
}

// The surface borrows the texture's handle and does not own it, so the texture must outlive its
// use. Face -1 attaches the texture as a whole.
TSurface GetSurfaceLevel(const TTexture& texture) {
  return {texture.Name, -1, {}, texture.Width, texture.Height, texture.Format};
}

// The face becomes the layer that AttachColor attaches and ReadSurface reads, so it must lie in 0
// to 5.
TSurface GetCubeMapSurface(const TTexture& texture, int32_t face) {
  return {texture.Name, face, {}, texture.Width, texture.Height, texture.Format};
}

TSurface CreateDepthStencilSurface(TDevice&, int32_t width, int32_t height) {
  GLuint name = 0;
  glCreateRenderbuffers(1, &name);
  glNamedRenderbufferStorage(name, GL_DEPTH_COMPONENT16, width, height);
  return {{}, -1, NewHandle<TDepthBufferId>(name), width, height, fmtD16};
}

// Deletes a depth buffer only. A surface taken from a texture has no depth handle, so for it this
// merely empties the record.
void ReleaseSurface(TSurface& surface) {
  GLuint name = GlName(surface.Depth);
  if (name) glDeleteRenderbuffers(1, &name);
  surface = TSurface{};
}

// Hands out the CPU copy of level 0 with no padding between rows: 100 texels of fmtA8R8G8B8 give a
// pitch of 400 bytes. Nothing is read back from the GPU, so rendered content does not appear here.
// The pointer is valid until the texture is released.
TLockedRect LockRect(TTexture& texture, bool) {
  int32_t pitch = texture.Width * FormatInfo(texture.Format).Bytes;
  texture.Staging.resize(static_cast<size_t>(pitch) * texture.Height);
  return {pitch, texture.Staging.data()};
}

void UnlockRect(TTexture& texture) {
  TFormatInfo info = FormatInfo(texture.Format);
  // Rows are packed tightly. Three texels of a 2-byte format take 6 bytes, where OpenGL's default
  // alignment of 4 would step 8 and shear the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTextureSubImage2D(GlName(texture.Name), 0, 0, 0, texture.Width, texture.Height, info.Format,
                      info.Type, texture.Staging.data());
  // Only level 0 was uploaded; the smaller levels are computed from it again after each unlock.
  if (texture.Levels > 1) glGenerateTextureMipmap(GlName(texture.Name));
}

TVertexBuffer CreateVertexBuffer(TDevice& device, uint32_t length) {
  return std::move(CreateVertexBuffers(device, length, 1).front());
}

// Places count buffers of length bytes one after another in a single OpenGL buffer, so that
// neighbours can be drawn by changing only the offset. A count of 0 or less gives no buffers and
// makes no OpenGL object.
std::vector<TVertexBuffer> CreateVertexBuffers(TDevice&, uint32_t length, int32_t count) {
  if (count <= 0) return {};
  GLuint name = 0;
  glCreateBuffers(1, &name);
  // OpenGL rejects storage of size 0, so an empty request still gets one byte.
  GLsizeiptr bytes = std::max<GLsizeiptr>(GLsizeiptr(length) * count, 1);
  // Without this flag immutable storage refuses glNamedBufferSubData, which Unlock uses.
  glNamedBufferStorage(name, bytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
  // Only the count of holders matters; the OpenGL name is deleted by
  // ReleaseVertexBuffer, never by a destructor that may run without a context.
  std::shared_ptr<void> shared = std::make_shared<char>();
  std::vector<TVertexBuffer> buffers(count);
  for (int32_t i = 0; i < count; ++i) {
    buffers[i].Name = NewHandle<TBufferId>(name);
    // With a length of 1000, buffer 3 starts at byte 3000. SetStreamSource and Unlock add this
    // offset, so callers count from the start of their own buffer.
    buffers[i].Offset = length * static_cast<uint32_t>(i);
    buffers[i].Shared = shared;
    buffers[i].Data.assign(length, 0);
  }
  return buffers;
}

void ReleaseVertexBuffer(TVertexBuffer& buffer) {
  GLuint name = GlName(buffer.Name);
  // Of three buffers made together, the first two releases only give up their share and the third
  // deletes the name. A copy of a buffer record counts as a holder as well. The test must precede
  // the reset below, which drops this share.
  if (name && buffer.Shared.use_count() <= 1) glDeleteBuffers(1, &name);
  buffer = TVertexBuffer{};
}

// Points into the CPU copy, so the GPU sees no change before Unlock. An offset past the end is
// clamped to the end, where nothing may be written.
void* Lock(TVertexBuffer& buffer, uint32_t offset, uint32_t) {
  return buffer.Data.data() + std::min<size_t>(offset, buffer.Data.size());
}

void Unlock(TVertexBuffer& buffer) {
  // Uploads this buffer's whole range, whatever part was locked, and leaves its neighbours in the
  // shared storage alone.
  if (!buffer.Data.empty())
    glNamedBufferSubData(GlName(buffer.Name), buffer.Offset,
                         static_cast<GLsizeiptr>(buffer.Data.size()), buffer.Data.data());
}

TIndexBuffer CreateIndexBuffer(TDevice&, const uint32_t* indices, uint32_t count) {
  GLuint name = 0;
  glCreateBuffers(1, &name);
  const GLsizeiptr bytes = GLsizeiptr(count) * GLsizeiptr(sizeof(uint32_t));
  // The flags of 0 make the contents final: they are given here and cannot be updated from the CPU
  // later. An empty buffer gets one byte of storage and no data.
  glNamedBufferStorage(name, std::max<GLsizeiptr>(bytes, 1), count ? indices : nullptr, 0);
  return {NewHandle<TBufferId>(name), count};
}

void ReleaseIndexBuffer(TIndexBuffer& buffer) {
  GLuint name = GlName(buffer.Name);
  if (name) glDeleteBuffers(1, &name);
  buffer = TIndexBuffer{};
}

TVertexDeclaration CreateVertexDeclaration(const TVertexElement* elements) {
  TVertexDeclaration declaration;
  // The array must end with an element whose Stream is 0xFF, as there is no other bound on the
  // loop. The terminator is not stored.
  for (; elements->Stream != 0xFF; ++elements) declaration.Elements.push_back(*elements);
  return declaration;
}

void SetVertexDeclaration(TDevice& device, const TVertexDeclaration& declaration) {
  TDeviceState& d = *device.State;
  d.VertexFormat.clear();
  for (const TVertexElement& e : declaration.Elements) {
    int location = InputLocation(e.Usage, e.UsageIndex);
    // Leaves out what the draws cannot feed: other streams than 0, usages with no shader input,
    // and types numbered above declColor.
    if (e.Stream != 0 || location < 0 || e.Type > declColor) continue;
    // GL_BGRA in place of a component count makes OpenGL read the packed colour as blue, green,
    // red, alpha; it requires normalised unsigned bytes, which reach the shader as 0 to 1.
    if (e.Type == declColor)
      d.VertexFormat.push_back({GLuint(location), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.Offset});
    else
      d.VertexFormat.push_back({GLuint(location), e.Type + 1, GL_FLOAT, GL_FALSE, e.Offset});
  }
  d.PreTransformed = false;
  d.HasVertexFormat = true;
}

void SetFVF(TDevice& device, uint32_t fvf) {
  TDeviceState& d = *device.State;
  d.VertexFormat.clear();
  // One format code is supported. Any other clears both flags, and draws then return false until a
  // format is set.
  d.HasVertexFormat = d.PreTransformed = fvf == kQuadFVF;
  if (!d.HasVertexFormat) return;
  // A vertex is 36 bytes: four position floats at 0, a packed colour at 16, and two pairs of
  // texture coordinates at 20 and 28.
  d.VertexFormat = {{0, 4, GL_FLOAT, GL_FALSE, 0},
                    {GLuint(InputLocation(usageColor, 0)), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16},
                    {GLuint(InputLocation(usageTexCoord, 0)), 2, GL_FLOAT, GL_FALSE, 20},
                    {GLuint(InputLocation(usageTexCoord, 1)), 2, GL_FLOAT, GL_FALSE, 28}};
}

void SetStreamSource(TDevice& device, const TVertexBuffer* buffer, uint32_t offset,
                     uint32_t stride) {
  TDeviceState& d = *device.State;
  // A null buffer clears the stream, after which draws return false.
  d.Stream = buffer ? buffer->Name : TBufferId::None;
  d.StreamOffset = buffer ? buffer->Offset + offset : offset;
  d.StreamStride = stride;
}

// Keeps a copy of the record, including the count that DrawIndexedPrimitive checks its range
// against.
void SetIndices(TDevice& device, const TIndexBuffer* buffer) {
  device.State->Indices = buffer ? *buffer : TIndexBuffer{};
}

// Gives the device's own back buffer, whichever target is set at the moment.
TSurface GetRenderTarget(const TDevice& d) {
  return d.BackBufferSurface;
}
TSurface GetDepthStencilSurface(const TDevice& d) {
  return d.DefaultDepth;
}
TViewport GetViewport(const TDevice& d) {
  return d.State->Viewport;
}

// Resets the viewport to the whole surface with depth 0 to 1, so a smaller viewport must be set
// after the target, not before.
void SetRenderTarget(TDevice& device, const TSurface& surface) {
  TDeviceState& d = *device.State;
  TakeContext(d);
  d.RenderTarget = surface;
  AttachColor(d.Framebuffer, d.Applied.Color, surface);
  d.Viewport = {0, 0, surface.Width, surface.Height, 0.0f, 1.0f};
}

// Index 0 is the ordinary target; any other index means the second colour attachment and leaves
// the viewport alone.
void SetRenderTarget(TDevice& device, uint32_t index, const TSurface& surface) {
  if (index == 0) {
    SetRenderTarget(device, surface);
    return;
  }
  TDeviceState& d = *device.State;
  TakeContext(d);
  AttachColor(d.Framebuffer, d.Applied.SecondColor, surface, GL_COLOR_ATTACHMENT1);
  static const GLenum kBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  // A framebuffer writes to its first attachment only unless told otherwise. Two outputs are
  // enabled with a second target, and a surface without a texture goes back to one.
  glNamedFramebufferDrawBuffers(d.Framebuffer, surface.Texture == TTextureId::None ? 1 : 2,
                                kBuffers);
}

void SetDepthStencilSurface(TDevice& device, const TSurface* surface) {
  TDeviceState& d = *device.State;
  TakeContext(d);
  d.DepthStencil = surface ? *surface : TSurface{};
  // Attached at once rather than at the next draw, and skipped when the same depth buffer is
  // already there. A null surface detaches it.
  if (d.DepthStencil.Depth == d.Applied.Depth) return;
  glNamedFramebufferRenderbuffer(d.Framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                 GlName(d.DepthStencil.Depth));
  d.Applied.Depth = d.DepthStencil.Depth;
}

void SetViewport(TDevice& device, const TViewport& viewport) {
  // Reaches OpenGL with the next draw or Clear, through ApplyState.
  device.State->Viewport = viewport;
}

void Clear(TDevice& device, uint32_t flags, uint32_t color, float z) {
  TDeviceState& d = *device.State;
  ApplyState(d);
  const TViewport& v = d.Viewport;
  // OpenGL clears ignore the viewport, so the scissor confines them to it. A viewport covering
  // half the target clears that half.
  glEnable(GL_SCISSOR_TEST);
  glScissor(v.X, v.Y, v.Width, v.Height);
  if (flags & clearTarget) {
    float rgba[4];
    Unpack(color, rgba);
    // Clears colour output 0 only; a second target keeps its contents.
    glClearNamedFramebufferfv(d.Framebuffer, GL_COLOR, 0, rgba);
  }
  if ((flags & clearZBuffer) && d.DepthStencil.Depth != TDepthBufferId::None)
    glClearNamedFramebufferfv(d.Framebuffer, GL_DEPTH, 0, &z);
  // Other functions count on the scissor being off, as TakeContext left it.
  glDisable(GL_SCISSOR_TEST);
}

// Only stores the value; ApplyState translates it at the next draw or Clear, so setting a state
// and restoring it in between costs no OpenGL call.
void SetRenderState(TDevice& device, TRenderState state, uint32_t value) {
  TDeviceState& d = *device.State;
  switch (state) {
    case TRenderState::ZEnable:
      d.ZEnable = value != 0;
      break;
    case TRenderState::FillMode:
      d.FillMode = value;
      break;
    case TRenderState::ZFunc:
      d.ZFunc = value;
      break;
    case TRenderState::CullMode:
      d.CullMode = value;
      break;
  }
}

void SetSamplerState(TDevice& device, int sampler, TSamplerState state, uint32_t value) {
  if (sampler < 0 || sampler >= kSamplerCount) return;
  TDeviceState& d = *device.State;
  bool min = state == TSamplerState::MinFilter;
  // Takes effect immediately and needs no entry in Applied, because the sampler objects belong to
  // this device. Any value other than filterLinear selects nearest.
  glSamplerParameteri(d.Samplers[sampler], min ? GL_TEXTURE_MIN_FILTER : GL_TEXTURE_MAG_FILTER,
                      value == filterLinear ? GL_LINEAR : GL_NEAREST);
}

// Keeps just the handle, and ignores a sampler number out of range. Null empties the unit at the
// next draw.
void SetTexture(TDevice& device, int sampler, const TTexture* texture) {
  if (sampler >= 0 && sampler < kSamplerCount)
    device.State->Textures[sampler] = texture ? texture->Name : TTextureId::None;
}

void SetVertexShader(TDevice& device, const TVertexShader* shader) {
  device.State->VertexShader = shader ? *shader : TVertexShader{};
}
void SetPixelShader(TDevice& device, const TPixelShader* shader) {
  device.State->PixelShader = shader ? *shader : TPixelShader{};
}

// Each register is four floats: start 2 and count 3 fill registers 2 to 4 from 12 floats.
// Registers past the end are dropped; start must not be negative. The values belong to the device
// and stay when the shader changes.
void SetVertexShaderConstantF(TDevice& device, int start, const float* data, int count) {
  TDeviceState& d = *device.State;
  for (int i = 0; i < count && start + i < kVertexConstantCount; ++i)
    std::copy(data + 4 * i, data + 4 * i + 4, d.VertexConstants[start + i]);
}

// A draw sends the first ConstantCount registers of the current pixel shader, so values stored
// beyond that wait for a shader that declares more.
void SetPixelShaderConstantF(TDevice& device, int start, const float* data, int count) {
  TDeviceState& d = *device.State;
  for (int i = 0; i < count && start + i < kPixelConstantCount; ++i)
    std::copy(data + 4 * i, data + 4 * i + 4, d.PixelConstants[start + i]);
}

bool DrawPrimitive(TDevice& device, TPrimitive type, uint32_t startVertex, uint32_t count) {
  TDeviceState& d = *device.State;
  const TVertexShader* vs = DrawVertexShader(d);
  // Tested before the count, so a draw with missing state reports false even when it has nothing
  // to draw.
  if (!vs) return false;
  if (count == 0) return true;
  PrepareDraw(d, vs);
  glDrawArrays(Mode(type), static_cast<GLint>(startVertex), VertexCount(type, count));
  return true;
}

bool DrawIndexedPrimitive(TDevice& device, TPrimitive type, uint32_t startIndex, uint32_t count) {
  TDeviceState& d = *device.State;
  // Computed in 64 bits so that a large start cannot wrap around and pass the range check. For a
  // list, start 192 and 64 triangles end at index 384.
  const uint64_t end = uint64_t{startIndex} + static_cast<uint64_t>(VertexCount(type, count));
  const TVertexShader* vs = DrawVertexShader(d);
  if (!vs || d.Indices.Name == TBufferId::None || (count > 0 && end > d.Indices.Count))
    return false;
  if (count == 0) return true;
  PrepareDraw(d, vs);
  SetIndexInput(d);
  // With an element buffer bound, the last argument is a byte offset into it and not an address:
  // start index 192 becomes 768.
  glDrawElements(Mode(type), VertexCount(type, count), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(uintptr_t{startIndex} * sizeof(uint32_t)));
  return true;
}

// Copies colour between two framebuffers kept for this purpose, so the current render target stays
// attached. Surfaces of different sizes are scaled by taking the nearest texel.
void StretchRect(TDevice& device, const TSurface& source, const TSurface& target) {
  TDeviceState& d = *device.State;
  TakeContext(d);
  AttachColor(d.CopySource, d.Applied.CopySource, source);
  AttachColor(d.CopyTarget, d.Applied.CopyTarget, target);
  glBlitNamedFramebuffer(d.CopySource, d.CopyTarget, 0, 0, source.Width, source.Height, 0, 0,
                         target.Width, target.Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void ColorFill(TDevice& device, const TSurface& surface, uint32_t color) {
  float rgba[4];
  Unpack(color, rgba);
  FillSurface(device, surface, rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Fills the whole surface, regardless of the viewport and of the current target. The floats are
// not limited to 0 to 1 here, so a floating-point surface can take larger values.
void FillSurface(TDevice& device, const TSurface& surface, float r, float g, float b, float a) {
  TDeviceState& d = *device.State;
  TakeContext(d);
  AttachColor(d.CopyTarget, d.Applied.CopyTarget, surface);
  const float rgba[4] = {r, g, b, a};
  glClearNamedFramebufferfv(d.CopyTarget, GL_COLOR, 0, rgba);
}

void Present(TDevice& d) {
  if (d.PresentHook) d.PresentHook();
  // Cleared after the hook, so that clip conventions changed by the hook are noticed at the next
  // draw.
  d.State->Applied.ClipChecked = false;
}

void Finish(TDevice&) {
  glFinish();
}

TQuery CreateQuery(TDevice&) {
  GLuint name = 0;
  glCreateQueries(GL_SAMPLES_PASSED, 1, &name);
  return {NewHandle<TQueryId>(name), false};
}

void ReleaseQuery(TQuery& query) {
  GLuint name = GlName(query.Name);
  if (name) glDeleteQueries(1, &name);
  query = TQuery{};
}

// Begin and End must pair up, and one such query can be active at a time. Issued is true only
// after End, which keeps the result functions from asking about a query still running.
void Issue(TQuery& query, TIssue what) {
  if (what == TIssue::Begin) {
    query.Issued = false;
    glBeginQuery(GL_SAMPLES_PASSED, GlName(query.Name));
  } else {
    glEndQuery(GL_SAMPLES_PASSED);
    query.Issued = true;
  }
}

TQueryAnswer GetData(TQuery& query, uint32_t& samples, bool flush) {
  if (!query.Issued) return TQueryAnswer::Failed;
  GLuint available = GL_FALSE;
  glGetQueryObjectuiv(GlName(query.Name), GL_QUERY_RESULT_AVAILABLE, &available);
  if (!available) {
    // Lets a caller that polls make progress: without a flush the commands may sit in the queue
    // and the result may never arrive.
    if (flush) glFlush();
    return TQueryAnswer::NotReady;
  }
  GLuint result = 0;
  glGetQueryObjectuiv(GlName(query.Name), GL_QUERY_RESULT, &result);
  samples = result;
  return TQueryAnswer::Ready;
}

TQueryAnswer WaitForData(TQuery& query, uint32_t& samples) {
  if (!query.Issued) return TQueryAnswer::Failed;
  GLuint result = 0;
  // Asking for the result itself makes OpenGL wait until it is there, which is why availability is
  // not tested first. Like GetData, this leaves samples untouched on failure.
  glGetQueryObjectuiv(GlName(query.Name), GL_QUERY_RESULT, &result);
  samples = result;
  return TQueryAnswer::Ready;
}

// Returns level 0 as four floats per texel, row after row, or nothing for a surface without a
// texture, such as a depth buffer.
std::vector<float> ReadSurface(const TSurface& surface) {
  if (surface.Texture == TTextureId::None) return {};
  const size_t texels = static_cast<size_t>(surface.Width) * surface.Height;
  // Read-backs ignore the lookups' swizzle: one channel is read and spread.
  const bool replicated = surface.Format == fmtR16FReplicated;
  std::vector<float> rgba(texels * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // The faces of a cube map count as layers in this call, so the face is passed as the z offset;
  // the -1 of a plain texture becomes 0.
  glGetTextureSubImage(GlName(surface.Texture), 0, 0, 0, std::max(surface.Face, 0), surface.Width,
                       surface.Height, 1, replicated ? GL_RED : GL_RGBA, GL_FLOAT,
                       static_cast<GLsizei>(rgba.size() * sizeof(float)), rgba.data());
  // Spreads in place from the last texel to the first. Value i moves to places 4i to 4i + 3, which
  // never lie below i, so the values still to be read survive. Going forwards, texel 0 would
  // overwrite values 1 to 3.
  if (replicated)
    for (size_t i = texels; i-- > 0;) std::fill_n(&rgba[4 * i], 4, rgba[i]);
  return rgba;
}

// The constant count is how many registers each draw compares and sends, so it must cover those
// the shader reads. Throws if the program does not link.
TVertexShader CreateVertexShader(const std::string& name, const std::string& glsl,
                                 int32_t constantCount) {
  TVertexShader s;
  s.Name = name;
  s.Program = CompileProgram(name, GL_VERTEX_SHADER, glsl);
  s.ConstantCount = constantCount;
  return s;
}

TPixelShader CreatePixelShader(const std::string& name, const std::string& glsl,
                               int32_t constantCount) {
  TPixelShader s;
  s.Name = name;
  s.Program = CompileProgram(name, GL_FRAGMENT_SHADER, glsl);
  s.ConstantCount = constantCount;
  return s;
}

// The record is emptied, but a copy made by SetVertexShader stays in the device state, so another
// shader must be set before the next draw.
void ReleaseShader(TVertexShader& shader) {
  if (shader.Program != TProgramId::None) glDeleteProgram(GlName(shader.Program));
  shader = TVertexShader{};
}

void ReleaseShader(TPixelShader& shader) {
  if (shader.Program != TProgramId::None) glDeleteProgram(GlName(shader.Program));
  shader = TPixelShader{};
}
