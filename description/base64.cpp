/*
 * Hands Base64 decoding to the platform string helper, returning its result unchanged.
 */
#include "description/base64.h"

#include "platform/strings.h"

bool CBase64::DecodeBuffer(const std::string& encoded, std::string& decoded) {
  return platform::DecodeBase64(encoded, decoded);
}
