// Base64 (RFC 4648) decoding of the release notes.
#pragma once
#include <string>

class CBase64 {
 public:
  // Decodes standard Base64 (padding required, white space ignored); false for bad input.
  static bool DecodeBuffer(const std::string& encoded, std::string& decoded);
};
