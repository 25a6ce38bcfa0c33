/*
 * Saves the current picture in the format its name asks for, which also decides where the pixels
 * come from: the back buffer or the accumulated linear image. SaveImage turns down unknown
 * extensions, and linear formats outside a rendering, before a file is touched. It then gives
 * WriteImage to WriteFileSafely as a callback, so WriteImage must write to the name it receives
 * and not to the path the user chose.
 */
#include "session/image_saving.h"

#include <filesystem>

#include "gpu/image_files.h"
#include "gpu/linear_image.h"
#include "gpu/renderer.h"
#include "session/program_state.h"
#include "session/safe_write.h"
#include "session/tick_rules.h"

namespace {

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

bool WriteImage(TProgram& program, const TImageFormat& format, const std::string& file,
                std::string& error) {
  TRenderer& r = *program.Renderer;
  const TSurface& back = r.Resources.BackBuffer;
  // Handled before the settings are collected, as this format carries no metadata.
  if (format.Type == TImageType::Bmp) {
    if (SaveSurfaceToFile(file, back)) return true;
    error = "cannot write the image";
    return false;
  }
  TImageInfo info = ImageInfoOf(program);
  if (!format.Linear)
    return WriteShownImage(file, format.Type, back.Width, back.Height, ReadSurfaceBytes(back), info,
                           error);
  return WriteLinearImage(file, format.Type, r.Resources.Width, r.Resources.Height,
                          ReadLinearImage(r, program.Scale), info, program.FloatExr, error);
}

}  // namespace

TImageInfo ImageInfoOf(const TProgram& p) {
  TImageInfo info;
  // A negative index becomes a huge size_t and fails the test below, as does any index into an
  // empty list; the scene name then stays empty.
  size_t index = static_cast<size_t>(p.BatchIndex);
  if (index < p.Files.size()) info.Scene = FileName(p.Files[index]);
  if (p.Scene.UseIBL) info.Probe = FileName(p.Scene.EnvFile);
  if (p.Renderer) info.Samples = ShownSamples(p.Renderer->AccumCounter, p.Scene.UseIBL);
  // Clock counts in milliseconds: a difference of 2500 gives 2.5 seconds.
  info.Seconds = (p.Clock() - p.RenderStartTime) / 1000.0;
  info.GEmit = p.GEmit;
  info.GGather = p.GGather;
  info.CEmit = p.CEmit;
  info.CGather = p.CGather;
  info.SMBias = p.SMBias;
  info.FGBias = p.FGBias;
  info.Scale = p.Scale;
  return info;
}

bool SaveImage(TProgram& program, const std::string& path, std::string& error) {
  const TImageFormat* format = ImageFormatOfPath(path);
  if (!format) {
    error = "not an image format the program writes; the name must end in " + ImageFormatList();
    return false;
  }
  // The linear values exist only for a rendering; the preview has none.
  if (format->Linear && program.ViewMode != vmRendering) {
    error = std::string("a .") + format->Extension +
            " image holds the linear values of a rendering, and none is running";
    return false;
  }
  return WriteFileSafely(
      path,
      [&](const std::string& file, std::string& reason) {
        return WriteImage(program, *format, file, reason);
      },
      error);
}
