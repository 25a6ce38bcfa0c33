/*
 * Opens a zip archive read-only, lists its entry names as UTF-8 with '/' separators, picks the
 * document among them and reads single entries into memory. OpenMQOZ has to succeed first: it
 * fills the handle, the names and the document index that reading and searching work from. A
 * position in Entries is also libzip's entry index, so what FindMQOZEntry returns, once checked
 * against -1, can go straight to ReadMQOZEntry. Failures come back as false with a text that
 * begins with the archive's path.
 */
#include "scene/mqoz.h"

#include <zip.h>

#include <filesystem>

#include "scene/text_case.h"
#include "scene/windows_name.h"

namespace {

// Far beyond any document or texture; an entry claiming more is damaged or
// hostile, and is refused before anything is allocated for it.
constexpr zip_uint64_t kMaxEntryBytes = zip_uint64_t{1} << 30;

std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

bool EndsWithMqo(const std::string& name) {
  // A bare ".mqo" of 4 characters does not count: a name must stand before the extension.
  return name.size() > 4 && SameText(std::string_view(name).substr(name.size() - 4), ".mqo");
}

std::string Stem(const std::string& name) {
  return std::filesystem::path(name).stem().string();
}

// The only document, or the one named like the archive.
bool FindDocument(TMQOZ& archive, std::string& error) {
  std::vector<size_t> documents;
  for (size_t i = 0; i < archive.Entries.size(); ++i)
    if (EndsWithMqo(archive.Entries[i])) documents.push_back(i);
  if (documents.size() == 1) {
    archive.Document = documents[0];
    return true;
  }
  // With several, the first match in entry order wins: for room.mqoz holding a.mqo and
  // sub/Room.mqo, the stems "Room" and "room" match and index 1 is taken.
  for (size_t i : documents)
    if (SameText(Stem(archive.Entries[i]), Stem(archive.Path))) {
      archive.Document = i;
      return true;
    }
  if (documents.empty()) {
    error = archive.Path + ": the archive holds no .mqo document";
  } else {
    error = archive.Path + ": the archive holds " + std::to_string(documents.size()) +
            " documents and none is named like it:";
    for (size_t i : documents) error += " " + archive.Entries[i];
  }
  return false;
}

}  // namespace

bool IsMQOZPath(const std::string& path) {
  return path.size() > 5 && SameText(std::string_view(path).substr(path.size() - 5), ".mqoz");
}

bool OpenMQOZ(const std::string& path, TMQOZ& archive, std::string& error) {
  archive = TMQOZ();
  archive.Path = path;
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) {
    error = path + ": cannot open the archive: " + ZipErrorText(code);
    return false;
  }
  // Owned from here on, so later returns need no cleanup; zip_discard closes the archive without
  // writing to it.
  archive.Zip.reset(z, zip_discard);
  zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw names: without the UTF-8 flag, libzip would take them for code page
    // 437, while Metasequoia writes Shift_JIS.
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    std::string utf8 = WindowsNameToUtf8(name ? name : "");
    for (char& c : utf8)
      if (c == '\\') c = '/';
    // Pushed even when the name is missing, since a skipped entry would shift the later indices
    // away from libzip's.
    archive.Entries.push_back(utf8);
  }
  if (FindDocument(archive, error)) return true;
  // Closes the handle too, so a failed open leaves nothing half filled.
  archive = TMQOZ();
  return false;
}

bool ReadMQOZEntry(const TMQOZ& archive, size_t entry, std::string& bytes, std::string& error) {
  bytes.clear();
  const std::string where = archive.Path + ": " + archive.Entries.at(entry) + ": ";
  zip_stat_t st;
  if (zip_stat_index(archive.Zip.get(), entry, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = where + "cannot read the archive entry: " + zip_strerror(archive.Zip.get());
    return false;
  }
  if (st.size > kMaxEntryBytes) {
    error = where + "the archive entry is too large (" + std::to_string(st.size) + " bytes)";
    return false;
  }
  zip_file_t* f = zip_fopen_index(archive.Zip.get(), entry, 0);
  if (!f) {
    error = where + "cannot read the archive entry: " + zip_strerror(archive.Zip.get());
    return false;
  }
  bytes.resize(st.size);
  zip_int64_t got = st.size > 0 ? zip_fread(f, bytes.data(), st.size) : 0;
  // A read to the end checks the entry's CRC; a short read is damage too.
  char more;
  bool ok = got == static_cast<zip_int64_t>(st.size) && zip_fread(f, &more, 1) == 0;
  // Taken before zip_fclose, which frees f and its error with it.
  if (!ok) error = where + "the archive entry is damaged: " + zip_file_strerror(f);
  zip_fclose(f);
  if (!ok) bytes.clear();
  return ok;
}

int64_t FindMQOZEntry(const TMQOZ& archive, std::string_view name) {
  for (size_t i = 0; i < archive.Entries.size(); ++i)
    if (archive.Entries[i] == name) return static_cast<int64_t>(i);
  // A second pass, so that an exact match further on beats an earlier one differing in case.
  for (size_t i = 0; i < archive.Entries.size(); ++i)
    if (SameText(archive.Entries[i], name)) return static_cast<int64_t>(i);
  return -1;
}
