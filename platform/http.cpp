/*
 * Supplies the transfer time limits and their reason texts, BoundsWatch, which checks a running
 * transfer against an overall deadline and, once the body has begun, a minimum byte count per time
 * window, and percent-encoding of URL path segments.
 */
#include "platform/http.h"

#include "platform/strings.h"

namespace platform {

int DefaultTransferTimeoutMs() {
  constexpr int kDefault = 30000;
  // Zero would mean no limit at all to the OS layers: it counts as unusable, like any other.
  const int64_t ms = EnvMilliseconds("UPD_TRANSFER_TIMEOUT_MS", kDefault, 24LL * 3600 * 1000);
  return ms > 0 ? static_cast<int>(ms) : kDefault;
}

TransferBounds DefaultTransferBounds() { return {600 * 1000, 1024, 30 * 1000}; }

std::string DurationText(int64_t ms) {
  // Whole seconds print as seconds: 30000 gives "30 s", 1500 gives "1500 ms".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string SlowReason(const TransferBounds& bounds) {
  return "less than " + std::to_string(bounds.minBytes) + " bytes in " + DurationText(bounds.windowMs);
}

std::string DeadlineReason(const TransferBounds& bounds) { return "whole transfer over " + DurationText(bounds.deadlineMs); }

std::string SilenceReason(int64_t timeoutMs) { return "no data for " + DurationText(timeoutMs); }

BoundsWatch::BoundsWatch(const TransferBounds& bounds) : bounds_(bounds) {}

void BoundsWatch::BodyBegins() {
  // Only the first call starts the window; later calls keep it.
  if (body_) return;
  body_ = true;
  windowStart_ = Clock::now();
}

std::string BoundsWatch::Check(int64_t bodyBytes) {
  auto now = Clock::now();
  if (bounds_.deadlineMs > 0 && now - start_ > std::chrono::milliseconds(bounds_.deadlineMs))
    return DeadlineReason(bounds_);
  // Rate checks wait for the body and are off when either rate limit is zero or negative.
  if (!body_ || bounds_.minBytes <= 0 || bounds_.windowMs <= 0) return {};
  if (now - windowStart_ < std::chrono::milliseconds(bounds_.windowMs)) return {};
  // At a window's end the bytes gained within it must reach minBytes; e.g. with 1024 per 30 s,
  // 5000 bytes at the window's start and 5800 now fails.
  if (bodyBytes - windowBytes_ < bounds_.minBytes) return SlowReason(bounds_);
  // A passed window becomes the base of the next one.
  windowStart_ = now;
  windowBytes_ = bodyBytes;
  return {};
}

int64_t BoundsWatch::RemainingMs() const {
  if (bounds_.deadlineMs <= 0) return INT64_MAX;
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  // Clamped at zero once the deadline is past; without a deadline INT64_MAX is given.
  return spent >= bounds_.deadlineMs ? 0 : bounds_.deadlineMs - spent;
}

std::string EncodePathSegment(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // RFC 3986 unreserved characters pass; every other byte, UTF-8 bytes included, becomes %XX, so
    // a space gives "%20".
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
