/*
 * Implements the text helpers: a tolerant and a strict decimal reader, ASCII case folding,
 * byte-order-mark handling, and Base64 encoding and decoding. The pieces are independent except
 * that EnvMilliseconds builds on ReadWholeNumber and decoding maps digits through DigitValue.
 */
#include "platform/strings.h"

#include <cstdlib>

namespace platform {

namespace {

// The same six characters as isspace in the C locale: space, tab, line feed, vertical tab, form
// feed and carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Value of a Base64 digit, -1 for anything else.
int DigitValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<int64_t> ReadLeadingInt(std::string_view text, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  // Accumulated as a negative number, whose range is the larger one; saturates on overflow.
  int64_t v = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    int d = text[i] - '0';
    // True when v * 10 - d would fall below INT64_MIN; once saturated, v stays INT64_MIN for every
    // further digit. Example: -922337203685477580 followed by 8 lands exactly on INT64_MIN.
    if (v < (INT64_MIN + d) / 10) {
      v = INT64_MIN;
    } else {
      v = v * 10 - d;
    }
  }
  // INT64_MIN has no positive negation, so it becomes INT64_MAX: "9223372036854775808" and
  // anything larger read as INT64_MAX, while the same digits after '-' read as INT64_MIN.
  if (!negative) v = v == INT64_MIN ? INT64_MAX : -v;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

std::optional<int64_t> ReadWholeNumber(std::string_view text, int64_t lo, int64_t hi) {
  // At most 18 digits keep v below 10^18, far from INT64_MAX, so no overflow check is needed; a
  // 19-digit value is rejected even when it lies in range.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // Out of range gives empty, not the nearest bound as ReadLeadingInt does.
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

int64_t EnvMilliseconds(const char* name, int64_t fallback, int64_t hi) {
  const char* text = std::getenv(name);
  if (!text) return fallback;
  // An empty, signed, blank-padded or too large value falls back rather than being clamped.
  return ReadWholeNumber(text, 0, hi).value_or(fallback);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool HasUtf8Bom(std::string_view bytes) { return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom; }

std::string_view StripUtf8Bom(std::string_view bytes) {
  return HasUtf8Bom(bytes) ? bytes.substr(kUtf8Bom.size()) : bytes;
}

std::string EncodeBase64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    // One leftover byte ends in two '=' and two leftover bytes in one; "M" becomes "TQ==".
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool DecodeBase64(std::string_view encoded, std::string& decoded) {
  // decoded is emptied first and swapped in only on success, so a false return leaves it empty.
  decoded.clear();
  std::string out;
  out.reserve(encoded.size() / 4 * 3);
  int quad[4];
  int have = 0;     // digits of the current group
  int padding = 0;  // '=' seen; only the end of the text may follow them
  for (unsigned char c : encoded) {
    if (IsBlank(static_cast<char>(c))) continue;
    if (c == '=') {
      // "xx==" or "xxx=": padding completes a group of two or three digits.
      if (have + padding < 2 || have + padding >= 4) return false;
      // So at most two '=' follow two digits and one follows three; a '=' right after a complete
      // group or after a lone digit fails.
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
  // Example: "TQ==" leaves two digits (19 and 16) and two pads, giving the single byte 19 << 2 |
  // 16 >> 4 = 77.
  if (padding > 0) {
    if (have + padding != 4) return false;
    // Bits below the last full byte are dropped, as most decoders do (RFC 4648, section 3.5).
    out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
    if (have == 3) out += static_cast<char>(((quad[1] & 15) << 4) | (quad[2] >> 2));
  } else if (have != 0) {
    return false;  // unpadded tail
  }
  decoded.swap(out);
  return true;
}

}  // namespace platform
