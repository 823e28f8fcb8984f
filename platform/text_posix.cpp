#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Runs iconv over the whole input; an unconvertible sequence is replaced and skipped.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out,
             const std::string& replacement, size_t skip) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool clean = true;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
      clean = false;
      out += replacement;
      size_t step = std::min(skip, left);
      if (step == 0) break;
      if (skip > 1) {  // skip a whole UTF-8 sequence, not just its lead byte
        unsigned char lead = static_cast<unsigned char>(*src);
        step = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        step = std::min(step, left);
      }
      src += step;
      left -= step;
    }
  }
  iconv_close(cd);
  return clean;
}

}  // namespace

std::string Cp936ToUtf8(const std::string& bytes) {
  std::string out;
  Convert("UTF-8", "CP936", bytes, out, "\xEF\xBF\xBD", 1);
  return out;
}

bool Utf8ToCp936(const std::string& utf8, std::string& out) {
  return Convert("CP936", "UTF-8", utf8, out, "?", 4);
}

bool IsValidUtf8(const std::string& bytes) {
  std::string out;
  return Convert("UTF-16LE", "UTF-8", bytes, out, "", 1);
}

}  // namespace platform
