#pragma once
// Reader for Metasequoia Ver 1.1 and later 1.x text documents. It tokenizes
// the text instead of cutting fixed widths: attributes stand in any order,
// unknown attributes and chunks are skipped, numbers take any C form. Faces
// of four or more corners are split into triangles, hidden objects are left
// out and mirrored copies added, so that the result is the same TMQOFile the
// Ver 1.0 reader gives: triangles with valid indices.

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/mqo.h"

// N of a "Format Text Ver 1.N" line compared ignoring case and trailing
// blanks, or -1 for any other line.
int32_t MQOFormatMinor(std::string_view line);

// Reads a whole document whose format line has a minor version of 1 or more.
// Throws TMQOError (with a 1-based line) on anything it cannot read; warnings
// go to file.Warnings, prefixed with MQOLocation(name, line).
void ReadMQOTolerant(std::string_view text, const std::string& name, TMQOFile& file);
