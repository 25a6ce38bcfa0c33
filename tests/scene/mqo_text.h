#pragma once

// Documents as text for the reader tests: parsing them and editing them.

#include <gtest/gtest.h>

#include <string>

#include "scene/mqo.h"

inline TMQOFile ParseOk(const std::string& text) {
  TMQOFile file;
  std::string error;
  EXPECT_TRUE(ParseMQO(text, "scene.mqo", file, error)) << error;
  return file;
}

// Parses text that must be refused; returns the message. A refused document
// leaves nothing half-built.
inline std::string ParseError(const std::string& text) {
  TMQOFile file;
  std::string error;
  EXPECT_FALSE(ParseMQO(text, "bad.mqo", file, error));
  EXPECT_TRUE(file.Objects.empty() && file.Materials.empty() && file.ObjectCount == 0 &&
              file.Warnings.empty());
  return error;
}

// The first `from` replaced; the test fails when there is none.
inline std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

inline std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
