#include "platform/http.h"

#include <cstdlib>

namespace platform {

int DefaultTransferTimeoutMs() {
  if (const char* v = std::getenv("UPD_TRANSFER_TIMEOUT_MS"); v && *v) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (*end == '\0' && ms > 0 && ms <= 24L * 3600 * 1000) return static_cast<int>(ms);
  }
  return 30000;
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
