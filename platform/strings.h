// Small text helpers shared by every layer: number reading, ASCII case-insensitive comparison,
// the UTF-8 byte-order mark and Base64.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The leading decimal number of text as atoi reads it: blanks skipped, an optional sign, the
// digits up to the first other character; clamped to [lo, hi] instead of overflowing.
// Empty when no digit leads.
std::optional<int64_t> ReadLeadingInt(std::string_view text, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX);

// The whole text as a decimal number in [lo, hi]: digits only, nothing before or after.
// Empty for anything else (a sign, blanks, a value out of range).
std::optional<int64_t> ReadWholeNumber(std::string_view text, int64_t lo, int64_t hi);

// A number of milliseconds from an environment variable, for test hooks: a whole number in
// [0, hi]; fallback when unset or not such a number.
int64_t EnvMilliseconds(const char* name, int64_t fallback, int64_t hi);

// ASCII-only case-insensitive comparison (bytes above 0x7F compare exactly).
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
char LowerAscii(char c);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
bool HasUtf8Bom(std::string_view bytes);
// The text without a leading UTF-8 byte-order mark.
std::string_view StripUtf8Bom(std::string_view bytes);

// Standard Base64 with padding (RFC 4648).
std::string EncodeBase64(std::string_view bytes);
// Decodes standard Base64 (padding required, white space ignored); false for bad input.
bool DecodeBase64(std::string_view encoded, std::string& decoded);

}  // namespace platform
