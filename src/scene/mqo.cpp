/*
 * Turns a Metasequoia text document, loose or packed in an archive, into materials and objects.
 * ParseMQO picks a reader by the second line: minor version 1 and up goes to the tolerant reader,
 * the rest to the line-based one here. That one cuts the text into views, counts the objects, then
 * walks the lines with an index that the chunk readers move forward. Within a line the token
 * readers shorten a view from the front, so calls must follow the order of the fields. Parse
 * errors travel as TMQOError up to ParseMQO, which makes a message of them.
 */
#include "scene/mqo.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "scene/mqo_tolerant.h"
#include "scene/mqoz.h"
#include "scene/text_case.h"

namespace {

void Delete(std::string_view& s, size_t n) {
  // Clamped, because remove_prefix past the end is undefined. A line that is too short just
  // becomes empty, and numbers read from it afterwards are 0.
  s.remove_prefix(std::min(n, s.size()));
}

// Blanks in the run-time library's sense: every control character and space.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// The front token: its first character whatever it is, then number characters.
std::string_view TakeNumberToken(std::string_view& s) {
  size_t n = s.empty() ? 0 : 1;
  while (n < s.size() && IsNumberChar(s[n])) ++n;
  std::string_view token = s.substr(0, n);
  // The extra character is the separator, whatever it is: from "0 1 2) M(0)" three reads give 0, 1
  // and 2, and the last one also takes the ")".
  Delete(s, n + 1);
  return token;
}

// The whole token as a number, or 0 when it is not one.
template <typename T>
T ConvertToken(std::string_view token) {
  token = Trim(token);
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  T value{};
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // A partly numeric token counts as no number: "1.5" read as an integer stops at the point and
  // gives 0, as does a value out of range.
  if (ec != std::errc() || end != token.data() + token.size()) return T{};
  return value;
}

[[noreturn]] void Fail(size_t index, const std::string& message) {
  throw TMQOError(index + 1, message);
}

const std::string_view& LineAt(const std::vector<std::string_view>& lines, size_t index,
                               std::string_view keyword) {
  if (index >= lines.size()) {
    std::string message = "unexpected end of file while looking for \"";
    message.append(keyword).append("\"");
    throw TMQOError(lines.size(), message);
  }
  return lines[index];
}

// Moves index to the next line (from index on) whose trimmed text begins with
// the keyword in any case.
void SkipTo(const std::vector<std::string_view>& lines, size_t& index, std::string_view keyword) {
  for (;; ++index) {
    std::string_view t = Trim(LineAt(lines, index, keyword));
    if (StartsWithText(t, keyword)) return;
    // "BVertex" does not begin with "vertex", so without this test the search would run on into
    // the vertex chunk of a later object.
    if (keyword == "vertex" && StartsWith(t, "BVertex"))
      Fail(index, "binary vertex chunks (BVertex) are not supported");
  }
}

// Finds the next line beginning with the keyword; returns the trimmed rest
// after the keyword and its blank.
std::string_view ChunkHeader(const std::vector<std::string_view>& lines, size_t& index,
                             std::string_view keyword) {
  SkipTo(lines, index, keyword);
  std::string_view s = Trim(lines[index]);
  Delete(s, keyword.size() + 1);
  return s;
}

// A chunk count must be non-negative and fit in the lines after the header.
int32_t ReadCount(const std::vector<std::string_view>& lines, size_t index, std::string_view s,
                  const char* what) {
  int32_t count = ReadInt(s);
  // index is a valid line here, so the subtraction cannot wrap. The limit keeps the callers'
  // lines[++index] loops inside the vector and bounds what they allocate: with 100 lines and the
  // header at index 90, at most 9 entries pass.
  if (count < 0 || static_cast<size_t>(count) > lines.size() - index - 1)
    Fail(index, std::string(what) + " count " + std::to_string(count) + " does not fit the " +
                    std::to_string(lines.size() - index - 1) + " lines left in the file");
  return count;
}

// False for a placeholder: a face that is not a triangle.
bool ReadFace(std::string_view s, TMQOFace& face) {
  face = TMQOFace();
  if (ReadInt(s) != 3) return false;
  // The widths fit "3 V(0 1 2) M(0) UV(...)". ReadInt has taken "3 ", so 2 removes "V("; the third
  // index takes its ")", so 3 removes " M(" and, after the material, 4 removes " UV(".
  Delete(s, 2);
  for (int32_t& v : face.Verts) v = ReadInt(s);
  Delete(s, 3);
  face.Material = ReadInt(s);
  Delete(s, 4);
  if (s.empty()) return true;
  for (int k = 0; k < 3; ++k) {
    face.U[k] = ReadFloat(s);
    face.V[k] = ReadFloat(s);
  }
  return true;
}

// The recognisable attributes after col( in their fixed order.
void ReadMaterialNumbers(std::string_view& s, TMQOMaterial& m) {
  const std::pair<std::string_view, float*> keys[] = {
      {"dif(", &m.Dif}, {"amb(", &m.Amb}, {"emi(", &m.Emi}, {"spc(", &m.Spc}, {"power(", &m.Power}};
  for (const auto& [key, value] : keys) {
    if (s.empty()) return;
    if (StartsWith(s, key)) {
      Delete(s, key.size());
      *value = ReadFloat(s);
    }
    // ReadFloat has taken the ")", so this removes the blank and puts the next key at the front.
    Delete(s, 1);
  }
}

// Up to three file names: tex, aplane, bump, each only at or after its place.
void ReadMaterialFiles(std::string_view& s, TMQOMaterial& m) {
  const std::pair<std::string_view, std::string*> keys[] = {
      {"tex(", &m.Tex}, {"aplane(", &m.Aplane}, {"bump(", &m.Bump}};
  for (size_t first = 0; first < 3; ++first) {
    if (s.empty()) return;
    // Absent names are passed over by trying the later keys too: a line with bump( alone matches
    // in the first round at k = 2.
    for (size_t k = first; k < 3; ++k) {
      if (StartsWith(s, keys[k].first)) {
        Delete(s, keys[k].first.size());
        *keys[k].second = ReadQuoted(s);
        break;
      }
    }
    Delete(s, 1);
  }
}

// Faces must name vertices and materials that exist; the mesh builder indexes
// its arrays with them.
void CheckIndices(const TMQOFile& file) {
  for (size_t o = 0; o < file.Objects.size(); ++o) {
    const TMQOObject& obj = file.Objects[o];
    for (size_t f = 0; f < obj.Faces.size(); ++f) {
      const TMQOFace& face = obj.Faces[f];
      std::string where = "object " + std::to_string(o + 1) + ", face " + std::to_string(f + 1);
      for (int32_t v : face.Verts)
        if (v < 0 || v >= obj.VertexCount)
          throw TMQOError(0, where + ": vertex index " + std::to_string(v) +
                                 " is out of range (the object has " +
                                 std::to_string(obj.VertexCount) + " vertices)");
      if (face.Material < 0 || face.Material >= file.MaterialCount)
        throw TMQOError(0, where + ": material index " + std::to_string(face.Material) +
                               " is out of range (the file has " +
                               std::to_string(file.MaterialCount) + " materials)");
    }
  }
}

void CheckHeader(const std::vector<std::string_view>& lines) {
  static const char* const kHeader[2] = {"Metasequoia Document", "Format Text Ver 1.0"};
  static const char* const kOr[2] = {"", " or a later 1.x"};
  for (size_t i = 0; i < 2; ++i)
    if (i >= lines.size() || !SameText(lines[i], kHeader[i]))
      throw TMQOError(i < lines.size() ? i + 1 : 0,
                      std::string("not a Metasequoia text document (line ") +
                          std::to_string(i + 1) + " must read \"" + kHeader[i] + "\"" + kOr[i] +
                          ")");
}

void ReadMaterials(const std::vector<std::string_view>& lines, size_t& i, TMQOFile& file) {
  std::string_view s = lines[i];
  // Drops "Material ", nine characters, so that the count stands in front.
  Delete(s, 9);
  file.MaterialCount = ReadCount(lines, i, s, "material");
  file.Materials.assign(file.MaterialCount, TMQOMaterial());
  for (TMQOMaterial& m : file.Materials) ReadMQOMaterial(lines[++i], m);
}

void ReadObject(const std::vector<std::string_view>& lines, size_t& index, TMQOObject& obj,
                int32_t& placeholders) {
  obj = TMQOObject();
  std::string_view s = ChunkHeader(lines, index, "facet");
  obj.Facet = ReadFloat(s);

  s = ChunkHeader(lines, index, "vertex");
  obj.VertexCount = ReadCount(lines, index, s, "vertex");
  obj.Vertices.resize(obj.VertexCount);
  for (TVector& v : obj.Vertices) {
    s = Trim(lines[++index]);
    v.X = ReadFloat(s);
    v.Y = ReadFloat(s);
    v.Z = ReadFloat(s);
  }

  // "face" also matches a "facet" line, but the search starts at the last vertex line, behind the
  // facet line found above.
  s = ChunkHeader(lines, index, "face");
  obj.FaceCount = ReadCount(lines, index, s, "face");
  obj.Faces.resize(obj.FaceCount);
  for (TMQOFace& f : obj.Faces) placeholders += !ReadFace(Trim(lines[++index]), f);
  ++index;
}

void ReadObjects(const std::vector<std::string_view>& lines, size_t& i, TMQOFile& file) {
  file.Objects.assign(file.ObjectCount, TMQOObject());
  size_t index = i;
  for (size_t k = 0; k < file.Objects.size(); ++k) {
    if (k > 0) ++index;
    ReadObject(lines, index, file.Objects[k], file.Stats.PlaceholderFaces);
  }
  i = index;
}

void Parse(const std::vector<std::string_view>& lines, TMQOFile& file) {
  CheckHeader(lines);
  file.Stats.Version = "1.0";
  // Must come before the loop: ReadObjects sizes its vector from this count and reads that many
  // objects at the first Object line, which is why later Object lines are passed over.
  file.ObjectCount = CountMQOObjects(lines);
  bool objects_read = false;
  for (size_t i = 0; !StartsWithText(LineAt(lines, i, "Eof"), "Eof"); ++i) {
    std::string_view line = lines[i];
    if (StartsWithText(line, "Material")) {
      ReadMaterials(lines, i, file);
    } else if (StartsWith(line, "Object") && !objects_read) {
      ReadObjects(lines, i, file);
      objects_read = true;
    }
  }
  // Last, because a Material chunk may stand behind the objects that refer to it.
  CheckIndices(file);
}

// The second line, where the format version stands.
std::string_view FormatLine(std::string_view text) {
  size_t first = text.find_first_of("\r\n");
  // Text without a second line gives an empty view, which holds no version, so the line-based
  // reader gets it and reports the header.
  if (first == std::string_view::npos) return {};
  first += text.compare(first, 2, "\r\n") == 0 ? 2 : 1;
  std::string_view rest = text.substr(first);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

}  // namespace

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int32_t ReadInt(std::string_view& s) {
  return ConvertToken<int32_t>(TakeNumberToken(s));
}

float ReadFloat(std::string_view& s) {
  return ConvertToken<float>(TakeNumberToken(s));
}

std::string ReadQuoted(std::string_view& s) {
  if (s.empty()) return {};
  size_t close = s.find('"', 1);
  if (close == std::string_view::npos) {
    std::string rest(s.substr(1));
    s = {};
    return rest;
  }
  std::string text(s.substr(1, close - 1));
  // close + 2 covers the closing quote and the character behind it: the ")" after a file name or
  // the blank after a material name.
  Delete(s, close + 2);
  return text;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // "\r\n" counts as one end, while empty lines are kept, so index + 1 is the line number an
    // editor shows.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int32_t CountMQOObjects(const std::vector<std::string_view>& lines) {
  int32_t count = 0;
  for (size_t i = 0;; ++i) {
    std::string_view t = Trim(LineAt(lines, i, "Eof"));
    // Raw vertex bytes can contain line ends and text that looks like Object or Eof, so nothing is
    // examined until the face line.
    if (StartsWith(t, "BVertex")) {
      do {
        ++i;
      } while (!StartsWithText(Trim(LineAt(lines, i, "face")), "face"));
      t = Trim(lines[i]);
    } else if (StartsWith(t, "Object")) {
      ++count;
    }
    if (StartsWithText(t, "Eof")) return count;
  }
}

void ReadMQOMaterial(std::string_view line, TMQOMaterial& m) {
  std::string_view s = Trim(line);
  // The name is dropped first, so that a "col(" inside it is not taken for the attribute.
  ReadQuoted(s);
  m = TMQOMaterial();
  while (!s.empty() && !StartsWith(s, "col(")) Delete(s, 1);
  Delete(s, 4);
  m.Col.R = ReadFloat(s);
  m.Col.G = ReadFloat(s);
  m.Col.B = ReadFloat(s);
  m.Col.A = ReadFloat(s);
  Delete(s, 1);
  ReadMaterialNumbers(s, m);
  ReadMaterialFiles(s, m);
}

void ReadMQOObject(const std::vector<std::string_view>& lines, size_t& index, TMQOObject& obj) {
  int32_t placeholders = 0;
  ReadObject(lines, index, obj, placeholders);
}

std::string MQOLocation(const std::string& name, size_t line) {
  return line > 0 ? name + ":" + std::to_string(line) + ": " : name + ": ";
}

bool ParseMQO(std::string_view text, const std::string& name, TMQOFile& file, std::string& error) {
  file = TMQOFile();
  try {
    // "Ver 1.0" gives 0 and an unreadable version -1; both take the line-based reader, whose
    // CheckHeader rejects the second.
    if (MQOFormatMinor(FormatLine(text)) >= 1)
      ReadMQOTolerant(text, name, file);
    else
      Parse(SplitLines(text), file);
    return true;
  } catch (const TMQOError& e) {
    file = TMQOFile();
    error = MQOLocation(name, e.Line) + e.what();
    return false;
  }
}

bool LoadMQO(const std::string& path, TMQOFile& file, std::string& error, TMQOZ* archive) {
  file = TMQOFile();
  if (IsMQOZPath(path)) {
    TMQOZ opened;
    std::string text;
    if (!OpenMQOZ(path, opened, error) || !ReadMQOZEntry(opened, opened.Document, text, error))
      return false;
    if (!ParseMQO(text, path + ": " + opened.Entries[opened.Document], file, error)) return false;
    // Handed over once the parse has succeeded; on failure the caller's archive is untouched.
    if (archive) *archive = std::move(opened);
    return true;
  }
  // Binary mode keeps line ends and raw vertex data as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Streaming an empty file sets the fail bit of text, not the bad bit of in, so it gets as far as
  // ParseMQO, which reports the header.
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return ParseMQO(text.str(), path, file, error);
}
