/*
 * Turns a texture name from a scene into decoded pixels. LoadTexture makes the name relative,
 * looks for it in the archive if there is one and otherwise on disk, and uses the place found as
 * the cache key. On a cache miss ReadTexture checks the extension, fetches the bytes and decodes
 * them, and the outcome is stored whether it succeeded or not. The entry index carries the choice
 * of source through these steps: 0 or more means the archive, -1 the file system.
 */
#include "scene/texture.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "scene/mqoz.h"
#include "scene/text_case.h"
#include "scene/windows_name.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The entry named by `relative` beside the archive's document; -1 if none.
int64_t FindInArchive(const TMQOZ& archive, const std::string& relative) {
  std::string document = archive.Entries[archive.Document];
  size_t slash = document.rfind('/');
  // Keeps the trailing slash: for the document "scene/room.mqo" and the name "../tex/a.png", the
  // joined "scene/../tex/a.png" normalizes to "tex/a.png".
  std::string folder = slash == std::string::npos ? "" : document.substr(0, slash + 1);
  std::string name = fs::path(folder + relative).lexically_normal().generic_string();
  // A name that still starts with ".." after normalizing is taken to lie above the archive's root.
  if (name.empty() || name.starts_with("..")) return -1;
  return FindMQOZEntry(archive, name);
}

// The component of `folder` that matches `name` ignoring case, first in name
// order so that the choice does not depend on the directory's order.
bool MatchInFolder(const fs::path& folder, const std::string& name, fs::path& found) {
  std::error_code ec;
  std::string best;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameText(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  if (best.empty()) return false;
  // FindFileIgnoringCase passes one object as both folder and found; the joined path is complete
  // before it is assigned.
  found = folder / best;
  return true;
}

std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return "";
  return LowerText(name.substr(dot + 1));
}

bool ReadFile(const fs::path& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

std::string TextureRelativeName(const std::string& name) {
  std::string utf8 = WindowsNameToUtf8(name);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  bool drive = utf8.size() >= 2 && utf8[1] == ':' && LowerAscii(utf8[0]) >= 'a' &&
               LowerAscii(utf8[0]) <= 'z';
  // "C:\tex\wood.bmp" becomes "wood.bmp"; the colon in the set also handles "C:wood.bmp", which
  // has no slash.
  if (drive || utf8.starts_with("/")) utf8 = utf8.substr(utf8.find_last_of("/:") + 1);
  return utf8;
}

bool FindFileIgnoringCase(const fs::path& folder, const std::string& relative, fs::path& found) {
  fs::path exact = folder / relative;
  if (IsFile(exact)) {
    found = exact;
    return true;
  }
  fs::path at = folder;
  for (const fs::path& part : fs::path(relative)) {
    std::string name = part.string();
    if (name.empty() || name == ".") continue;
    std::error_code ec;
    if (name == ".." || fs::exists(at / part, ec)) {
      at /= part;
    } else if (!MatchInFolder(at, name, at)) {
      return false;
    }
  }
  if (!IsFile(at)) return false;
  found = at;
  return true;
}

namespace {

TTextureResult ReadTexture(const TTextureSource& source, const std::string& relative, int64_t entry,
                           const fs::path& found, const std::string& path, THDRImage& image,
                           std::string& error) {
  std::string format = Extension(relative);
  if (!IsTextureFormat(format)) {
    error = path + ": texture not loaded (only .bmp, .jpg, .png, .tga, .tif, .psd and .dds " +
            "images are read)";
    return trNotRead;
  }
  std::string bytes;
  // ReadMQOZEntry writes its own error text, so only a failed file read needs one here.
  if (entry >= 0 ? !ReadMQOZEntry(*source.Archive, entry, bytes, error) : !ReadFile(found, bytes)) {
    if (entry < 0) error = path + ": cannot read the file";
    return trNotRead;
  }
  return DecodeTextureImage(bytes, format, path, image, error, source.LargestSide) ? trLoaded
                                                                                   : trNotRead;
}

}  // namespace

TTextureResult LoadTexture(const TTextureSource& source, const std::string& name, THDRImage& image,
                           std::string& path, std::string& error, TTextureCache& cache) {
  FreeImage(image);
  std::string relative = TextureRelativeName(name);
  fs::path folder = fs::path(source.SceneFile).parent_path();
  int64_t entry = source.Archive ? FindInArchive(*source.Archive, relative) : -1;
  fs::path found;
  if (entry >= 0) {
    path = source.SceneFile + "/" + source.Archive->Entries[entry];
  } else if (FindFileIgnoringCase(folder.empty() ? fs::path(".") : folder, relative, found)) {
    // With no folder the search ran in ".", and "./tex/a.png" is reported as "tex/a.png".
    path = folder.empty() ? found.lexically_relative(".").string() : found.string();
  } else {
    path = folder.empty() ? relative : (folder / relative).string();
    // Not cached, and error stays as the caller passed it.
    return trNotFound;
  }
  auto known = cache.find(path);
  // Failures are kept as well, so a damaged texture is tried once and gives each material the same
  // error. LargestSide is not part of the key, so one cache must serve a single limit.
  if (known == cache.end()) {
    TDecodedTexture decoded;
    decoded.Result =
        ReadTexture(source, relative, entry, found, path, decoded.Image, decoded.Error);
    known = cache.emplace(path, std::move(decoded)).first;
  }
  image = known->second.Image;
  error = known->second.Error;
  return known->second.Result;
}
