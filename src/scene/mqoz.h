#pragma once
// Metasequoia's .mqoz: a zip archive holding one document and its textures.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

struct TMQOZ {
  std::string Path;
  std::shared_ptr<zip> Zip;
  std::vector<std::string> Entries;  // names in UTF-8 with '/' separators
  size_t Document = 0;               // the entry that holds the document
};

// The extension .mqoz in any case.
bool IsMQOZPath(const std::string& path);

// Opens an archive and finds its document: the only .mqo entry, or among
// several the one named like the archive. On failure `error` names the file.
bool OpenMQOZ(const std::string& path, TMQOZ& archive, std::string& error);

// The whole entry. Fails on damaged, encrypted or implausibly large entries.
bool ReadMQOZEntry(const TMQOZ& archive, size_t entry, std::string& bytes, std::string& error);

// The entry of that name (with '/' separators): the exact name, else the
// first whose name matches ignoring letter case; -1 for none.
int64_t FindMQOZEntry(const TMQOZ& archive, std::string_view name);
