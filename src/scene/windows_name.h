#pragma once
// File names as Windows tools write them into documents and archives: UTF-8,
// or Shift_JIS (code page 932) on Japanese systems.

#include <string>
#include <string_view>

bool IsUtf8(std::string_view text);

// The name in UTF-8: unchanged when it is valid UTF-8, else decoded as code
// page 932. Bytes that are neither are kept as they are.
std::string WindowsNameToUtf8(std::string_view name);
