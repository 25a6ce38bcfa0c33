#pragma once
// Reader for Metasequoia text documents (.mqo): materials and objects with
// their vertex positions and triangular faces. It accepts a narrow subset of
// the format, recognises chunks by the first characters of lines and takes
// tokens off the front of a line with fixed-width deletions.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "math/vector.h"

struct TMQOMaterial {
  struct {
    float R = 0.0f, G = 0.0f, B = 0.0f, A = 0.0f;
  } Col;
  float Dif = 0.0f;
  float Amb = 0.0f;
  float Emi = 0.0f;
  float Spc = 0.0f;
  float Power = 0.0f;
  std::string Tex;  // file names as written, without the quotes
  std::string Aplane;
  std::string Bump;
};

// A face that is not a triangle is kept as a placeholder: corners (0, 0, 0),
// material 0, texture coordinates 0.
struct TMQOFace {
  int32_t Verts[3] = {0, 0, 0};
  int32_t Material = 0;
  float U[3] = {0.0f, 0.0f, 0.0f};
  float V[3] = {0.0f, 0.0f, 0.0f};
};

struct TMQOObject {
  std::vector<TVector> Vertices;
  int32_t VertexCount = 0;
  std::vector<TMQOFace> Faces;
  int32_t FaceCount = 0;
  float Facet = 0.0f;  // smoothing angle in degrees
};

// What reading did beyond taking the file's triangles as written, for reports.
struct TMQOStats {
  std::string Version;           // of the format line: "1.0", "1.1", ...
  int32_t Objects = 0;           // loaded
  int32_t HiddenObjects = 0;     // hidden in the modeller, so not loaded
  int32_t MirrorPieces = 0;      // mirrored copies of objects added
  int32_t SplitFaces = 0;        // faces of four or more corners ...
  int32_t SplitTriangles = 0;    // ... and the triangles made of them
  int32_t SkippedFaces = 0;      // lines and faces without area
  int32_t PlaceholderFaces = 0;  // Ver 1.0 faces that are not triangles
  int32_t TexturesNotFound = 0;  // counted by BuildMesh
};

struct TMQOFile {
  std::vector<TMQOMaterial> Materials;
  int32_t MaterialCount = 0;
  std::vector<TMQOObject> Objects;
  int32_t ObjectCount = 0;
  TMQOStats Stats;
  std::vector<std::string> Warnings;  // each naming the file and line
};

// A file the reader cannot accept. Line is 1-based, 0 when no line applies.
class TMQOError : public std::runtime_error {
 public:
  TMQOError(size_t line, const std::string& message) : std::runtime_error(message), Line(line) {}
  size_t Line;
};

struct TMQOZ;

// Reads a whole file. On failure returns false with a message naming the file
// (and the line, where there is one) and leaves `file` empty. Documents whose
// format line reads "Format Text Ver 1.0" go through the reader below; Ver 1.1
// and later 1.x documents through the tolerant reader (mqo_tolerant.h). An
// .mqoz archive is read through its document; `archive`, when given,
// receives the open archive for finding the textures.
bool LoadMQO(const std::string& path, TMQOFile& file, std::string& error, TMQOZ* archive = nullptr);

// LoadMQO on text already in memory; `name` stands for the file in messages.
bool ParseMQO(std::string_view text, const std::string& name, TMQOFile& file, std::string& error);

// "name:line: " for messages about a place in a file, "name: " for line 0.
std::string MQOLocation(const std::string& name, size_t line);

// Splits at "\n", "\r\n" or a lone "\r"; the line ends are not kept.
std::vector<std::string_view> SplitLines(std::string_view text);

// The first pass: object chunks up to the first Eof line, not counting
// anything inside a BVertex chunk. Throws TMQOError when Eof is missing.
int32_t CountMQOObjects(const std::vector<std::string_view>& lines);

void ReadMQOMaterial(std::string_view line, TMQOMaterial& material);

// Reads one object chunk, searching from lines[index]; on return index is the
// line after the last face line. Throws TMQOError on a missing chunk, a count
// that the remaining lines cannot hold, or a binary (BVertex) vertex chunk.
void ReadMQOObject(const std::vector<std::string_view>& lines, size_t& index, TMQOObject& object);

// Token readers: each takes its token off the front of `s`. The first
// character always belongs to the token, then the longest run of number
// characters; the token and one separator are deleted. A token that is not
// entirely a decimal number (after leading blanks and a '+') reads as 0.
int32_t ReadInt(std::string_view& s);
float ReadFloat(std::string_view& s);
// The text between the first character (taken as the opening quote) and the
// next double quote; the quotes and one more character are deleted. Without
// a closing quote the rest of the text is the result and all of it is taken.
std::string ReadQuoted(std::string_view& s);
// Digits, '-' and '.'.
bool IsNumberChar(char c);
