// The byte format of the enciphered settings files (docs/settings-files.md).
#pragma once
#include <cstdint>
#include <string>

namespace settings {

inline constexpr char kCryptMagic[4] = {'W', 'X', 'C', 'F'};
inline constexpr uint8_t kCryptVersion = 1;
inline constexpr uint32_t kCryptIterations = 10000;
// A file asking for more PBKDF2 rounds than this is taken as damaged, not worked through.
inline constexpr uint32_t kCryptMaxIterations = 1000000;

// Enciphers UTF-8 INI text with the key text: fresh salt and IV each time.
bool EncipherSettings(const std::string& iniText, const std::string& keyText, std::string& bytes);
// Checks and deciphers a file's bytes; false for a wrong key text, a damaged or foreign file.
bool DecipherSettings(const std::string& bytes, const std::string& keyText, std::string& iniText);

// Renames a file that cannot be read as settings to "<path>.damaged-N" with the first free N;
// returns the new path, or empty when it could not be moved.
std::string KeepDamagedFileAside(const std::string& path);

}  // namespace settings
