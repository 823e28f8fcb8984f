// The Base64 decoder of the release notes over any bytes.
#include <cstdint>
#include <string>

#include "platform/strings.h"

namespace {

std::string Encode(const std::string& bytes) {
  static const char d[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += d[v >> 18];
    out += d[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? d[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? d[v & 63] : '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string out = "stale";
  if (platform::DecodeBase64(in, out)) {
    // Three bytes per four digits, and a canonical encoding of the result decodes to it again.
    if (out.size() > in.size() / 4 * 3) __builtin_trap();
    std::string again;
    if (!platform::DecodeBase64(Encode(out), again) || again != out) __builtin_trap();
  } else if (!out.empty()) {
    __builtin_trap();  // a failure leaves nothing behind
  }
  // Any raw bytes survive encoding and decoding, and the shared encoder agrees with this one.
  if (platform::EncodeBase64(in) != Encode(in)) __builtin_trap();
  std::string back;
  if (!platform::DecodeBase64(Encode(in), back) || back != in) __builtin_trap();
  return 0;
}
