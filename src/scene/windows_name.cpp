/*
 * Turns a name of unknown encoding into UTF-8: a strict UTF-8 test comes first, and only a name
 * that fails it is converted from code page 932.
 */
#include "scene/windows_name.h"

#include <iconv.h>

#include <cstdint>

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t code = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and codes past 0x10FFFF: the bytes C0 80 give code 0,
    // below the least 0x80 for two bytes.
    if (code < kLeast[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string WindowsNameToUtf8(std::string_view name) {
  if (IsUtf8(name)) return std::string(name);
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(name);
  // A code page 932 character of one or two bytes takes at most three in UTF-8.
  std::string in(name), out(3 * name.size(), '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  // iconv returns -1 on an invalid or cut-off sequence; the part already written is then dropped
  // and the name returned as it came.
  if (done == static_cast<size_t>(-1) || src_left != 0) return std::string(name);
  out.resize(out.size() - dst_left);
  return out;
}
