/*
 * Reads Ver 1.1 and later 1.x documents token by token, so layout within a chunk matters less than
 * in the line-based reader. Next moves one shared scanner forward and every chunk reader leaves it
 * behind the part it has consumed; unknown statements are skipped together with their blocks. An
 * object is gathered in a TObjectDraft and goes through FinishObject when its "}" is reached,
 * which checks, triangulates and mirrors it into the file. Faces without a material keep -1 until
 * AddDefaultMaterial runs at the very end. Problems that reject the file are thrown as TMQOError
 * with a line number.
 */
#include "scene/mqo_tolerant.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "scene/mqo_mirror.h"
#include "scene/text_case.h"
#include "scene/triangulate.h"

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
// The modeller's smoothing angle for objects that do not give one.
constexpr float kDefaultFacet = 59.5f;

// Numbers are tkWord too; the readers that need one convert the text themselves. Line ends are
// tokens because a statement or an entry ends with its line. tkOpen and tkClose are parentheses,
// tkBegin and tkEnd braces.
enum TTokenKind {
  tkWord,
  tkString,
  tkOpen,
  tkClose,
  tkBegin,
  tkEnd,
  tkBracket,
  tkLineEnd,
  tkFileEnd
};

// Text is a view into the scanned document, without the quotes for a string, and is empty for line
// ends and the file end. Line is where the token starts.
struct TToken {
  TTokenKind Kind = tkFileEnd;
  std::string_view Text;
  size_t Line = 0;
  bool Closed = true;  // a string's closing quote stands on its line
};

struct TScanner {
  std::string_view Text;
  size_t Pos = 0;
  size_t Line = 1;
};

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Control characters count as blanks, but line ends do not, since they must reach the parser as
// tokens.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && !IsLineEnd(c);
}

TTokenKind DelimiterKind(char c) {
  switch (c) {
    case '(':
      return tkOpen;
    case ')':
      return tkClose;
    case '{':
      return tkBegin;
    case '}':
      return tkEnd;
    case '[':
    case ']':
      return tkBracket;
    default:
      return tkWord;
  }
}

// Gives 2 for "\r\n", 1 for a lone "\r" or "\n" and 0 where no line end stands, so the result also
// serves as a yes or no.
size_t LineEndLength(std::string_view text, size_t pos) {
  if (pos >= text.size() || !IsLineEnd(text[pos])) return 0;
  return text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// Line ends in a stretch of text, counted as an editor shows lines.
size_t CountLineEnds(std::string_view text) {
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); i += std::max<size_t>(LineEndLength(text, i), 1))
    lines += LineEndLength(text, i) > 0;
  return lines;
}

TToken Next(TScanner& s) {
  const std::string_view& text = s.Text;
  while (s.Pos < text.size() && IsBlank(text[s.Pos])) ++s.Pos;
  TToken t;
  t.Line = s.Line;
  // The token still has its default kind, tkFileEnd. Pos stays at the end, so further calls give
  // the same answer.
  if (s.Pos == text.size()) return t;
  size_t start = s.Pos;
  char c = text[start];
  if (size_t eol = LineEndLength(text, start)) {
    s.Pos += eol;
    // t.Line was set before this, so the line end belongs to the line it finishes.
    ++s.Line;
    t.Kind = tkLineEnd;
  } else if (c == '"') {
    size_t end = start + 1;
    while (end < text.size() && text[end] != '"' && !IsLineEnd(text[end])) ++end;
    t.Kind = tkString;
    t.Text = text.substr(start + 1, end - start - 1);
    t.Closed = end < text.size() && text[end] == '"';
    // An unclosed string stops before the line end, which then comes as its own token; a missing
    // quote cannot swallow the following lines.
    s.Pos = t.Closed ? end + 1 : end;
  } else if (DelimiterKind(c) != tkWord) {
    t.Kind = DelimiterKind(c);
    t.Text = text.substr(start, 1);
    ++s.Pos;
  } else {
    // A quote ends a word as well, so a name written directly after a word is still read as a
    // string.
    while (s.Pos < text.size() && !IsBlank(text[s.Pos]) && !IsLineEnd(text[s.Pos]) &&
           DelimiterKind(text[s.Pos]) == tkWord && text[s.Pos] != '"')
      ++s.Pos;
    t.Kind = tkWord;
    t.Text = text.substr(start, s.Pos - start);
  }
  return t;
}

TToken Peek(const TScanner& s) {
  // The scanner holds just a view and two numbers, so reading ahead on a copy is cheap and leaves
  // the real position alone.
  TScanner copy = s;
  return Next(copy);
}

size_t BytesLeft(const TScanner& s) {
  return s.Text.size() - s.Pos;
}

[[noreturn]] void Fail(size_t line, const std::string& message) {
  throw TMQOError(line, message);
}

// A token for a message: quoted, shortened, control bytes shown as '?'.
std::string Show(std::string_view text) {
  std::string out = "\"";
  for (char c : text.substr(0, 40)) out += static_cast<unsigned char>(c) < ' ' ? '?' : c;
  return out + (text.size() > 40 ? "...\"" : "\"");
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Any C form: leading '+' or '-', exponents. Floats must be finite; values
// too small for a single become 0 or the nearest subnormal.
bool ParseInteger(std::string_view text, int32_t& value) {
  // from_chars refuses a leading plus, so it is removed. "+-5" keeps its plus and fails instead of
  // being read as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, float& value) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(text.data(), last, value);
  // This code is returned for values too large and too small alike, and the double tells them
  // apart: "1e50" is above 1 and refused, "1e-50" is accepted and becomes 0.
  if (ec == std::errc::result_out_of_range) {
    double wide = 0.0;
    auto [wend, wec] = std::from_chars(text.data(), last, wide);
    if (wec != std::errc() || wend != last || std::fabs(wide) > 1.0) return false;
    value = static_cast<float>(wide);
    return true;
  }
  return ec == std::errc() && end == last && std::isfinite(value);
}

float FloatOf(const TToken& t) {
  float value = 0.0f;
  // A quoted number is a tkString and is refused, as is a delimiter or a line end standing where
  // the number should be.
  if (t.Kind != tkWord || !ParseFloat(t.Text, value))
    Fail(t.Line, Show(t.Text) + " is not a number");
  return value;
}

int32_t IntegerOf(const TToken& t) {
  int32_t value = 0;
  if (t.Kind != tkWord || !ParseInteger(t.Text, value))
    Fail(t.Line, Show(t.Text) + " is not a whole number");
  return value;
}

// The tokens of the rest of a statement's line, up to its line end or its
// "{" (then `block` is set). A "}" is left for the chunk that it closes.
std::vector<TToken> RestOfLine(TScanner& s, bool& block) {
  std::vector<TToken> out;
  block = false;
  for (;;) {
    // Looks before taking, because a "}" on the same line has to stay for the caller's loop. For
    // "vertex 8 {" the result is the one token 8 with block set, and the scanner stands behind the
    // brace.
    TToken t = Peek(s);
    if (t.Kind == tkFileEnd || t.Kind == tkEnd) return out;
    Next(s);
    if (t.Kind == tkLineEnd) return out;
    if (t.Kind == tkBegin) {
      block = true;
      return out;
    }
    out.push_back(t);
  }
}

[[noreturn]] void FailInside(const TScanner& s, const std::string& chunk, size_t begun) {
  // The line given is the scanner's, where the text ran out; the message adds the line where the
  // chunk began.
  Fail(s.Line,
       "the file ends inside the " + chunk + " chunk begun on line " + std::to_string(begun));
}

// Skips to the "}" that closes a chunk whose "{" has been read; nested
// chunks and braces inside quotes do not end it.
void SkipBlock(TScanner& s, const TToken& keyword) {
  // Starts at 1 for the brace already read. Each "{" adds one and each "}" takes one away, so for
  // "{ a { b } c }" the loop ends at the last brace.
  for (int depth = 1; depth > 0;) {
    TToken t = Next(s);
    if (t.Kind == tkFileEnd) FailInside(s, Show(keyword.Text), keyword.Line);
    depth += (t.Kind == tkBegin) - (t.Kind == tkEnd);
  }
}

void SkipStatement(TScanner& s, const TToken& first) {
  bool block = first.Kind == tkBegin;
  // The first token has already been taken. If it is a line end the statement is over, and calling
  // RestOfLine would throw away the next line.
  if (!block && first.Kind != tkLineEnd) RestOfLine(s, block);
  if (block) SkipBlock(s, first);
}

// name(arguments) on the rest of a line; lone words and strings are ignored.
struct TAttribute {
  std::string_view Name;
  std::vector<TToken> Args;
  size_t Line;
};

// Collects the attributes up to the line end, or up to a "}", which is left in place. "V(0 1 2)
// M(0)" gives V with three arguments and M with one, still as tokens, so the caller decides what
// each must be.
std::vector<TAttribute> ReadAttributes(TScanner& s) {
  std::vector<TAttribute> out;
  for (;;) {
    TToken t = Peek(s);
    if (t.Kind == tkFileEnd || t.Kind == tkEnd) return out;
    Next(s);
    if (t.Kind == tkLineEnd) return out;
    // A word counts as a name just when "(" is the next token; anything else is passed over.
    if (t.Kind != tkWord || Peek(s).Kind != tkOpen) continue;
    Next(s);
    TAttribute a{t.Text, {}, t.Line};
    for (TToken arg = Next(s); arg.Kind != tkClose; arg = Next(s)) {
      // Without this stop an unclosed parenthesis would go on collecting tokens from the following
      // lines.
      if (arg.Kind == tkLineEnd || arg.Kind == tkFileEnd)
        Fail(t.Line, Show(std::string(t.Text) + "(") + " is not closed on its line");
      a.Args.push_back(arg);
    }
    out.push_back(std::move(a));
  }
}

void ReadNumbers(const TAttribute& a, float* values, size_t count) {
  if (a.Args.size() != count)
    Fail(a.Line, Show(std::string(a.Name) + "(") + " needs " + std::to_string(count) +
                     (count == 1 ? " number" : " numbers"));
  for (size_t i = 0; i < count; ++i) values[i] = FloatOf(a.Args[i]);
}

std::string FileName(const TAttribute& a) {
  // A name without quotes is accepted as long as it is a single token; one with blanks in it needs
  // the quotes.
  if (a.Args.size() != 1 || (a.Args[0].Kind != tkString && a.Args[0].Kind != tkWord))
    Fail(a.Line, Show(std::string(a.Name) + "(") + " needs one file name");
  if (!a.Args[0].Closed) Fail(a.Line, "the file name in " + Show(a.Name) + " has no closing quote");
  return std::string(a.Args[0].Text);
}

// Known attributes anywhere on the line; the others (uid, shader, vcol,
// dbls, reflect, refract, amb_col, emi_col, spc_col, proj_*, ...) are ignored.
void ReadMaterial(TScanner& s, const TToken& name, TMQOMaterial& m) {
  if (!name.Closed) Fail(name.Line, "the material name has no closing quote");
  m = TMQOMaterial();
  const std::pair<const char*, float*> numbers[] = {
      {"dif", &m.Dif}, {"amb", &m.Amb}, {"emi", &m.Emi}, {"spc", &m.Spc}, {"power", &m.Power}};
  const std::pair<const char*, std::string*> files[] = {
      {"tex", &m.Tex}, {"aplane", &m.Aplane}, {"bump", &m.Bump}};
  // Attributes that are absent keep the 0 or empty value set above, and if one is repeated the
  // last wins. Names are compared whole, so spc_col is not taken for spc.
  for (const TAttribute& a : ReadAttributes(s)) {
    if (SameText(a.Name, "col")) {
      float c[4];
      ReadNumbers(a, c, 4);
      m.Col = {c[0], c[1], c[2], c[3]};
    }
    for (const auto& [key, value] : numbers)
      if (SameText(a.Name, key)) ReadNumbers(a, value, 1);
    for (const auto& [key, value] : files)
      if (SameText(a.Name, key)) *value = FileName(a);
  }
}

// A chunk's count: a whole number that the rest of the file can hold (every
// entry takes at least one byte).
int32_t ChunkCount(const TScanner& s, const TToken& keyword, const std::vector<TToken>& args) {
  if (args.empty()) Fail(keyword.Line, Show(keyword.Text) + " needs a count");
  int32_t count = IntegerOf(args[0]);
  // Checked before the caller reserves memory, so a wrong count cannot ask for more entries than
  // the file has bytes.
  if (count < 0 || static_cast<size_t>(count) > BytesLeft(s))
    Fail(keyword.Line, std::string(keyword.Text) + " count " + std::to_string(count) +
                           " does not fit the " + std::to_string(BytesLeft(s)) +
                           " bytes left in the file");
  return count;
}

// Reads the next entry's first token of a counted chunk; false at its "}".
bool NextEntry(TScanner& s, const TToken& keyword, size_t done, int32_t count, TToken& first) {
  // Callers pass the size of the vector they fill as done, so each turn of their loop must add
  // exactly one element. With a count of 2, done 0 and 1 let an entry through, and at 2 nothing
  // but "}" is accepted. Blank lines are skipped.
  for (;;) {
    first = Next(s);
    if (first.Kind == tkLineEnd) continue;
    if (first.Kind == tkFileEnd) FailInside(s, Show(keyword.Text), keyword.Line);
    if (first.Kind == tkEnd) {
      if (done < static_cast<size_t>(count))
        Fail(first.Line, "the " + std::string(keyword.Text) + " chunk ends after " +
                             std::to_string(done) + " of the " + std::to_string(count) +
                             " entries it announces");
      return false;
    }
    if (done == static_cast<size_t>(count))
      Fail(first.Line, "the " + std::string(keyword.Text) + " chunk holds more than the " +
                           std::to_string(count) + " entries it announces");
    return true;
  }
}

void ReadMaterialChunk(TScanner& s, const TToken& keyword, TMQOFile& file) {
  bool block;
  std::vector<TToken> args = RestOfLine(s, block);
  if (!block) Fail(keyword.Line, "\"Material\" needs a count and \"{\"");
  // Face indices refer to one list starting at 0, so a further chunk after a filled one is refused
  // rather than appended.
  if (!file.Materials.empty()) Fail(keyword.Line, "a second Material chunk");
  int32_t count = ChunkCount(s, keyword, args);
  TToken t;
  while (NextEntry(s, keyword, file.Materials.size(), count, t)) {
    if (t.Kind != tkString) Fail(t.Line, "a material line must begin with its quoted name");
    ReadMaterial(s, t, file.Materials.emplace_back());
  }
  file.MaterialCount = count;
}

// A face as written: its corners are Corners[First .. First + Count).
struct TFaceDraft {
  size_t First = 0;
  int32_t Count = 0;
  int32_t Material = -1;  // -1: none given
  size_t Line = 0;
};

// Holds an object as written until its chunk closes, because the order of attributes, vertices and
// faces is free. Corners and UVs run over all faces together: corner c has its vertex index in
// Corners[c] and its coordinates in UVs[2c] and UVs[2c + 1].
struct TObjectDraft {
  std::string Name;
  size_t Line = 0;
  bool Visible = true;
  int32_t Mirror = 0;
  int32_t MirrorAxis = 1;
  int32_t Patch = 0;
  TVector Translation{0.0f, 0.0f, 0.0f};
  float Facet = kDefaultFacet;
  bool HasVertices = false;
  std::vector<TVector> Vertices;
  std::vector<TFaceDraft> Faces;
  std::vector<int32_t> Corners;
  std::vector<float> UVs;  // u, v per corner; 0 where the face has none
};

void ReadVertexChunk(TScanner& s, const TToken& keyword, const std::vector<TToken>& args,
                     TObjectDraft& o) {
  int32_t count = ChunkCount(s, keyword, args);
  o.Vertices.reserve(count);
  TToken t;
  while (NextEntry(s, keyword, o.Vertices.size(), count, t)) {
    bool block;
    std::vector<TToken> rest = RestOfLine(s, block);
    // NextEntry has already taken the first number as t, so two must be left on the line.
    if (block || rest.size() != 2) Fail(t.Line, "a vertex line needs three numbers");
    o.Vertices.push_back({FloatOf(t), FloatOf(rest[0]), FloatOf(rest[1])});
  }
}

// The bytes after "[" (or after the line end that follows it), then "]".
std::string_view TakeRaw(TScanner& s, size_t bytes, size_t line) {
  const std::string_view& text = s.Text;
  // Returns the position of the "]" that follows the bytes and any blanks, or 0 if there is none.
  // 0 is free to mean that, since "[" stands before the data. The two-part test avoids overflow in
  // at + bytes.
  auto closed_after = [&](size_t at) -> size_t {
    if (at > text.size() || bytes > text.size() - at) return 0;
    size_t p = at + bytes;
    while (p < text.size() && (IsBlank(text[p]) || IsLineEnd(text[p]))) ++p;
    return p < text.size() && text[p] == ']' ? p : 0;
  };
  // A line end after "[" may be layout or the first data byte. It is first taken as layout; if no
  // "]" then follows at the right distance, the bytes are tried from directly behind the bracket.
  size_t at = s.Pos + LineEndLength(text, s.Pos);
  size_t close = at > s.Pos ? closed_after(at) : 0;
  if (close == 0) {
    at = s.Pos;
    close = closed_after(at);
  }
  if (close == 0)
    Fail(line, "the Vector data is not " + std::to_string(bytes) + " bytes followed by \"]\"");
  // Line ends inside the raw bytes are counted too, so that later messages give the line an editor
  // shows.
  s.Line += CountLineEnds(text.substr(s.Pos, close - s.Pos));
  s.Pos = close + 1;
  return text.substr(at, bytes);
}

// BVertex N { Vector 12N [raw little-endian floats] }
void ReadBVertexChunk(TScanner& s, const TToken& keyword, const std::vector<TToken>& args,
                      TObjectDraft& o) {
  if (args.empty()) Fail(keyword.Line, "\"BVertex\" needs a count");
  int32_t count = IntegerOf(args[0]);
  if (count < 0) Fail(keyword.Line, "BVertex count " + std::to_string(count) + " is negative");
  bool vector = false;
  for (TToken t = Next(s); t.Kind != tkEnd; t = Next(s)) {
    if (t.Kind == tkFileEnd) FailInside(s, "\"BVertex\"", keyword.Line);
    if (t.Kind == tkLineEnd) continue;
    if (t.Kind != tkWord || !SameText(t.Text, "Vector")) {
      SkipStatement(s, t);
      continue;
    }
    int32_t bytes = IntegerOf(Next(s));
    // Three floats of four bytes make 12 bytes a vertex, so 8 vertices need 96. The product is
    // formed in 64 bits because a large count times 12 would overflow 32.
    if (int64_t{bytes} != int64_t{count} * 12)
      Fail(t.Line, "the Vector data holds " + std::to_string(bytes) + " bytes for " +
                       std::to_string(count) + " vertices (" + std::to_string(int64_t{count} * 12) +
                       " are needed)");
    TToken open = Next(s);
    if (open.Kind != tkBracket || open.Text != "[")
      Fail(t.Line, "the Vector data must begin with \"[\"");
    // The data must not go through Next, where a byte could pass for a quote, a brace or a line
    // end. TakeRaw also proves that the bytes exist before the vertices are allocated.
    std::string_view data = TakeRaw(s, static_cast<size_t>(bytes), t.Line);
    o.Vertices.resize(count);
    for (int32_t i = 0; i < count; ++i) {
      float xyz[3];
      for (int k = 0; k < 3; ++k) {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + 12 * i + 4 * k;
        // Putting the value together byte by byte makes it independent of the machine's byte order
        // and of alignment: 00 00 80 3F becomes 0x3F800000, which is 1.0. b[3] is widened to
        // unsigned first so that the shift cannot reach a sign bit.
        uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
        xyz[k] = std::bit_cast<float>(bits);
        if (!std::isfinite(xyz[k]))
          Fail(t.Line, "binary vertex " + std::to_string(i) + " is not a finite number");
      }
      o.Vertices[i] = {xyz[0], xyz[1], xyz[2]};
    }
    vector = true;
  }
  if (!vector) Fail(keyword.Line, "the BVertex chunk holds no Vector data");
}

// n V(...) M(m) UV(...) COL(...) CRS(...) N(...) UID(...) in any order.
void ReadFace(TScanner& s, const TToken& first, TObjectDraft& o) {
  TFaceDraft f;
  f.Line = first.Line;
  f.Count = IntegerOf(first);
  if (f.Count < 1) Fail(first.Line, "a face needs at least one corner");
  // The face's corners start where those of the faces before it end. Together with Count this is
  // how CheckFace and SplitFace find them.
  f.First = o.Corners.size();
  bool corners = false;
  for (const TAttribute& a : ReadAttributes(s)) {
    if (SameText(a.Name, "V")) {
      if (a.Args.size() != static_cast<size_t>(f.Count))
        Fail(a.Line, "V( holds " + std::to_string(a.Args.size()) + " indices for a face of " +
                         std::to_string(f.Count) + " corners");
      // Cuts off what an earlier V( on the same line added, so a repeated list replaces the first
      // one. UV( below does the same.
      o.Corners.resize(f.First);
      for (const TToken& v : a.Args) o.Corners.push_back(IntegerOf(v));
      corners = true;
    } else if (SameText(a.Name, "M")) {
      if (a.Args.size() != 1) Fail(a.Line, "M( needs one material index");
      f.Material = IntegerOf(a.Args[0]);
    } else if (SameText(a.Name, "UV")) {
      if (a.Args.size() != 2 * static_cast<size_t>(f.Count))
        Fail(a.Line, "UV( holds " + std::to_string(a.Args.size()) + " numbers for a face of " +
                         std::to_string(f.Count) + " corners");
      o.UVs.resize(2 * f.First);
      for (const TToken& v : a.Args) o.UVs.push_back(FloatOf(v));
    }
  }
  if (!corners) Fail(first.Line, "the face has no V( corner list");
  // Fills in zeros for a face without UV(, so that UVs stays at two numbers per corner. Otherwise
  // every later face would read its coordinates from the wrong place.
  o.UVs.resize(o.Corners.size() * 2, 0.0f);
  o.Faces.push_back(f);
}

void ReadFaceChunk(TScanner& s, const TToken& keyword, const std::vector<TToken>& args,
                   TObjectDraft& o) {
  int32_t count = ChunkCount(s, keyword, args);
  TToken t;
  while (NextEntry(s, keyword, o.Faces.size(), count, t)) ReadFace(s, t, o);
}

int32_t IntegerArgument(const TToken& keyword, const std::vector<TToken>& args) {
  if (args.size() != 1) Fail(keyword.Line, Show(keyword.Text) + " needs one whole number");
  return IntegerOf(args[0]);
}

// The attributes the renderer uses; every other one is ignored.
void ReadObjectAttribute(const TToken& keyword, const std::vector<TToken>& args, TObjectDraft& o) {
  // Names not listed here are ignored without looking at their arguments, so an unfamiliar
  // attribute cannot reject the file.
  std::string_view k = keyword.Text;
  if (SameText(k, "visible")) {
    o.Visible = IntegerArgument(keyword, args) != 0;
  } else if (SameText(k, "mirror")) {
    o.Mirror = IntegerArgument(keyword, args);
  } else if (SameText(k, "mirror_axis")) {
    o.MirrorAxis = IntegerArgument(keyword, args);
  } else if (SameText(k, "patch")) {
    o.Patch = IntegerArgument(keyword, args);
  } else if (SameText(k, "facet")) {
    if (args.size() != 1) Fail(keyword.Line, "\"facet\" needs one number");
    o.Facet = FloatOf(args[0]);
  } else if (SameText(k, "translation")) {
    if (args.size() != 3) Fail(keyword.Line, "\"translation\" needs three numbers");
    o.Translation = {FloatOf(args[0]), FloatOf(args[1]), FloatOf(args[2])};
  }
}

// State for the whole document. Triangles is the running total over the objects kept, mirrored
// copies included, in 64 bits so that the limit test in FinishObject cannot overflow.
struct TReader {
  TScanner Scanner;
  std::string Name;
  TMQOFile& File;
  int64_t Triangles = 0;
};

void CheckFace(const TReader& r, const TObjectDraft& o, const TFaceDraft& f) {
  // Has to run before SplitFace, which uses these indices on Vertices without a test of its own.
  // Material -1 passes here and is replaced later; other indices are compared with the materials
  // read so far.
  for (int32_t k = 0; k < f.Count; ++k) {
    int32_t v = o.Corners[f.First + k];
    if (v < 0 || static_cast<size_t>(v) >= o.Vertices.size())
      Fail(f.Line, "vertex index " + std::to_string(v) + " is out of range (the object has " +
                       std::to_string(o.Vertices.size()) + " vertices)");
  }
  if (f.Material < -1 || f.Material >= r.File.MaterialCount)
    Fail(f.Line, "material index " + std::to_string(f.Material) +
                     " is out of range (the file has " + std::to_string(r.File.MaterialCount) +
                     " materials)");
}

// The face's triangles, or none for lines and faces without area.
void SplitFace(TReader& r, const TObjectDraft& o, const TFaceDraft& f, TMQOObject& obj) {
  TMQOStats& stats = r.File.Stats;
  std::vector<TVector> corners;
  for (int32_t k = 0; k < f.Count; ++k) corners.push_back(o.Vertices[o.Corners[f.First + k]]);
  std::vector<TCornerTriangle> triangles;
  // The triangles come back as corner numbers within this face, counted from 0, not as vertex
  // indices.
  if (!TriangulateFace(corners, triangles)) {
    ++stats.SkippedFaces;
    return;
  }
  // Three-cornered faces are not counted as split. A face of four corners cut in two adds 1 to
  // SplitFaces and 2 to SplitTriangles.
  if (f.Count > 3) {
    ++stats.SplitFaces;
    stats.SplitTriangles += static_cast<int32_t>(triangles.size());
  }
  for (const TCornerTriangle& tri : triangles) {
    TMQOFace& face = obj.Faces.emplace_back();
    face.Material = f.Material;
    for (int k = 0; k < 3; ++k) {
      // One position serves both arrays: with First 4 and a triangle {0, 2, 3} the corners are 4,
      // 6 and 7, and their u values stand at 8, 12 and 14.
      size_t corner = f.First + tri[k];
      face.Verts[k] = o.Corners[corner];
      face.U[k] = o.UVs[2 * corner];
      face.V[k] = o.UVs[2 * corner + 1];
    }
  }
}

// Checks and splits the faces, adds the mirrored copies and keeps the object
// unless the modeller hides it.
void FinishObject(TReader& r, TObjectDraft& o) {
  TMQOStats& stats = r.File.Stats;
  // Returns before the checks, so bad indices in a hidden object do not reject the file.
  if (!o.Visible) {
    ++stats.HiddenObjects;
    return;
  }
  if (o.Patch != 0)
    r.File.Warnings.push_back(MQOLocation(r.Name, o.Line) + "object " + Show(o.Name) +
                              " is a curved surface (patch " + std::to_string(o.Patch) +
                              "); it is rendered as its control mesh");
  TMQOObject obj;
  obj.Facet = o.Facet;
  for (const TFaceDraft& f : o.Faces) {
    CheckFace(r, o, f);
    if (f.Count < 3)
      ++stats.SkippedFaces;
    else
      SplitFace(r, o, f, obj);
  }
  // Moved only now, since CheckFace and SplitFace read the draft's vertices in the loop above.
  obj.Vertices = std::move(o.Vertices);
  // Mirror values other than 1 and 2 mean no copies, and the mask keeps the X, Y and Z bits.
  int32_t axes = (o.Mirror == 1 || o.Mirror == 2) ? (o.MirrorAxis & 7) : 0;
  int64_t pieces = MirrorPieceCount(axes);
  // Tested before the copies are allocated and before sizes are narrowed to 32 bits. Three axes
  // make 8 pieces, so 300 million vertices would become 2.4 billion, above the limit of
  // 2147483647.
  if (int64_t(obj.Vertices.size()) * pieces > kInt32Max ||
      r.Triangles + int64_t(obj.Faces.size()) * pieces > kInt32Max)
    Fail(o.Line, "object " + Show(o.Name) + " makes more than " + std::to_string(kInt32Max) +
                     " triangles or vertices");
  obj.VertexCount = static_cast<int32_t>(obj.Vertices.size());
  obj.FaceCount = static_cast<int32_t>(obj.Faces.size());
  // The mirror planes pass through the object's translation. The call also updates VertexCount and
  // FaceCount, so the total below includes the copies.
  if (axes != 0) stats.MirrorPieces += AddMirrorPieces(obj, axes, o.Translation, o.Mirror == 2);
  r.Triangles += obj.FaceCount;
  r.File.Objects.push_back(std::move(obj));
  r.File.ObjectCount = static_cast<int32_t>(r.File.Objects.size());
}

void ReadObjectChunk(TReader& r, const TToken& keyword) {
  TScanner& s = r.Scanner;
  bool block;
  std::vector<TToken> args = RestOfLine(s, block);
  if (!block) Fail(keyword.Line, "\"Object\" needs a quoted name and \"{\"");
  TObjectDraft o;
  o.Name = args.empty() ? "" : std::string(args[0].Text);
  o.Line = keyword.Line;
  for (TToken t = Next(s); t.Kind != tkEnd; t = Next(s)) {
    if (t.Kind == tkFileEnd) FailInside(s, "object " + Show(o.Name), keyword.Line);
    if (t.Kind != tkWord) {
      SkipStatement(s, t);
      continue;
    }
    // The arguments are read first because the "{" at their end decides between a chunk and an
    // attribute.
    std::vector<TToken> rest = RestOfLine(s, block);
    bool vertices = SameText(t.Text, "vertex") || SameText(t.Text, "BVertex");
    if (block && vertices && o.HasVertices)
      Fail(t.Line, "object " + Show(o.Name) + " has a second vertex chunk");
    if (block && SameText(t.Text, "vertex"))
      ReadVertexChunk(s, t, rest, o);
    else if (block && SameText(t.Text, "BVertex"))
      ReadBVertexChunk(s, t, rest, o);
    else if (block && SameText(t.Text, "face"))
      ReadFaceChunk(s, t, rest, o);
    else if (block)
      SkipBlock(s, t);
    else
      ReadObjectAttribute(t, rest, o);
    o.HasVertices = o.HasVertices || (block && vertices);
  }
  // Called after the closing brace, since a mirror or visible line may stand behind the faces.
  FinishObject(r, o);
}

// Faces without M( (or with M(-1)) share one white diffuse material added
// after the file's own.
void AddDefaultMaterial(TMQOFile& file) {
  bool used = false;
  for (TMQOObject& obj : file.Objects)
    for (TMQOFace& f : obj.Faces)
      if (f.Material == -1) {
        // The count is also the index that the next material gets: with three materials in the
        // file these faces get 3, and the count becomes 4.
        f.Material = file.MaterialCount;
        used = true;
      }
  if (!used) return;
  TMQOMaterial& white = file.Materials.emplace_back();
  white.Col = {1.0f, 1.0f, 1.0f, 1.0f};
  white.Dif = 0.8f;
  ++file.MaterialCount;
}

std::string_view TakeHeaderLine(TScanner& s) {
  // The header is compared as whole lines, so it is taken as raw text and not as tokens.
  size_t start = s.Pos;
  while (s.Pos < s.Text.size() && !IsLineEnd(s.Text[s.Pos])) ++s.Pos;
  std::string_view line = s.Text.substr(start, s.Pos - start);
  if (size_t eol = LineEndLength(s.Text, s.Pos)) {
    s.Pos += eol;
    ++s.Line;
  }
  return line;
}

}  // namespace

int32_t MQOFormatMinor(std::string_view line) {
  constexpr std::string_view kPrefix = "Format Text Ver 1.";
  line = TrimRight(line);
  if (line.size() <= kPrefix.size() || !SameText(line.substr(0, kPrefix.size()), kPrefix))
    return -1;
  int32_t minor = -1;
  std::string_view digits = line.substr(kPrefix.size());
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), minor);
  // The rest of the line must be digits to the end: "1.0" gives 0 and "1.10" gives 10, while
  // "1.1a" gives -1.
  return ec == std::errc() && end == digits.data() + digits.size() ? minor : -1;
}

void ReadMQOTolerant(std::string_view text, const std::string& name, TMQOFile& file) {
  TReader r{{text}, name, file};
  TScanner& s = r.Scanner;
  if (!SameText(TrimRight(TakeHeaderLine(s)), "Metasequoia Document"))
    Fail(1, "not a Metasequoia text document (line 1 must read \"Metasequoia Document\")");
  std::string_view format = TrimRight(TakeHeaderLine(s));
  if (MQOFormatMinor(format) < 1) Fail(2, "not a Ver 1.1 or later 1.x format line");
  // The prefix cut off here stops before the major number, so the version kept is "1.1" and not
  // just the minor part.
  file.Stats.Version = std::string(format.substr(std::string_view("Format Text Ver ").size()));
  // Each turn starts at the beginning of a top-level statement. Empty lines go to SkipStatement,
  // which does nothing for them, and reading stops at Eof, so text behind it is ignored.
  for (TToken t = Next(s);; t = Next(s)) {
    if (t.Kind == tkFileEnd) Fail(s.Line, "unexpected end of file (no \"Eof\" line)");
    if (t.Kind == tkEnd) Fail(t.Line, "\"}\" without a chunk to close");
    if (t.Kind == tkWord && SameText(t.Text, "Eof")) break;
    if (t.Kind == tkWord && SameText(t.Text, "Material"))
      ReadMaterialChunk(s, t, file);
    else if (t.Kind == tkWord && SameText(t.Text, "Object"))
      ReadObjectChunk(r, t);
    else
      SkipStatement(s, t);
  }
  // Runs after the loop, when the file's own materials and all objects are complete.
  AddDefaultMaterial(file);
}
