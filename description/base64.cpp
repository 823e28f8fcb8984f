#include "description/base64.h"

namespace {

// Value of a Base64 digit, -1 for anything else.
int DigitValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

bool CBase64::DecodeBuffer(const std::string& encoded, std::string& decoded) {
  decoded.clear();
  std::string out;
  out.reserve(encoded.size() / 4 * 3);
  int quad[4];
  int have = 0;     // digits of the current group
  int padding = 0;  // '=' seen; only the end of the text may follow them
  for (unsigned char c : encoded) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      // "xx==" or "xxx=": padding completes a group of two or three digits.
      if (have + padding < 2 || have + padding >= 4) return false;
      ++padding;
      continue;
    }
    if (padding > 0) return false;
    int v = DigitValue(c);
    if (v < 0) return false;
    quad[have++] = v;
    if (have == 4) {
      out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
      out += static_cast<char>(((quad[1] & 15) << 4) | (quad[2] >> 2));
      out += static_cast<char>(((quad[2] & 3) << 6) | quad[3]);
      have = 0;
    }
  }
  if (padding > 0) {
    if (have + padding != 4) return false;
    // Bits below the last full byte are dropped, as most decoders do (RFC 4648, section 3.5).
    if (have == 2) {
      out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
    } else {
      out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
      out += static_cast<char>(((quad[1] & 15) << 4) | (quad[2] >> 2));
    }
  } else if (have != 0) {
    return false;  // unpadded tail
  }
  decoded.swap(out);
  return true;
}
