#include "platform/http.h"

#include "platform/strings.h"

namespace platform {

int DefaultTransferTimeoutMs() {
  constexpr int kDefault = 30000;
  // Zero would mean no limit at all to the OS layers: it counts as unusable, like any other.
  const int64_t ms = EnvMilliseconds("UPD_TRANSFER_TIMEOUT_MS", kDefault, 24LL * 3600 * 1000);
  return ms > 0 ? static_cast<int>(ms) : kDefault;
}

std::string EncodePathSegment(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace platform
