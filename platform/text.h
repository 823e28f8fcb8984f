// Text conversions at the edges of the program: inside, every text is UTF-8.
#pragma once
#include <string>

namespace platform {

// Decodes bytes in code page 936 (GBK, the client's release texts) to UTF-8.
// Bytes that are not valid GBK become U+FFFD; never fails.
std::string Cp936ToUtf8(const std::string& bytes);

// Encodes UTF-8 text in code page 936; characters without a GBK form become '?'.
// Returns false (with out filled as far as possible) when something was replaced.
bool Utf8ToCp936(const std::string& utf8, std::string& out);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

}  // namespace platform
