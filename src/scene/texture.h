#pragma once
// Finding and loading the texture images a scene's materials name. Names are
// written as Windows wrote them: backslashes between folders, letter case
// that the file system need not keep, Shift_JIS on Japanese systems.

#include <filesystem>
#include <map>
#include <string>

#include "scene/image.h"

struct TMQOZ;

// Where textures are looked for: inside the scene's .mqoz archive first, if
// it has one, then beside the scene file.
struct TTextureSource {
  std::string SceneFile;  // the .mqo document or the .mqoz archive
  const TMQOZ* Archive = nullptr;
  int32_t LargestSide = kLargestImageSide;  // larger images are refused
};

enum TTextureResult { trLoaded, trNotFound, trNotRead };

// The textures of one scene read so far, by where they were found: a file
// that several materials name is read and decoded once, and their slots
// share its pixels.
struct TDecodedTexture {
  TTextureResult Result;
  THDRImage Image;
  std::string Error;
};
using TTextureCache = std::map<std::string, TDecodedTexture>;

// Finds, reads and decodes one texture. `path` receives where it was found
// (an archive entry as "archive.mqoz/entry"), or where it was looked for
// when it is not found; on trNotRead `error` says why. Every texture of a
// scene is loaded here, through the scene's cache.
TTextureResult LoadTexture(const TTextureSource& source, const std::string& name, THDRImage& image,
                           std::string& path, std::string& error, TTextureCache& cache);

// The name as a relative path with '/' separators: decoded to UTF-8,
// backslashes made separators, and a drive-letter or absolute path cut down
// to its base name, which is looked for beside the scene.
std::string TextureRelativeName(const std::string& name);

// `relative` below `folder`: the exact path if it is a file, else each
// component matched ignoring letter case (the first match in name order).
bool FindFileIgnoringCase(const std::filesystem::path& folder, const std::string& relative,
                          std::filesystem::path& found);
