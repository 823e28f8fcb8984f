/*
 * Turns settings text into a self-checking enciphered blob and back, and moves unreadable files
 * out of the way. EncipherSettings draws a fresh salt and IV, derives two keys with DeriveKeys,
 * enciphers with AES-256-CBC and appends an HMAC-SHA256 over everything before it.
 * DecipherSettings reads the same layout, checks its size and header, recomputes the HMAC and only
 * then deciphers. The layout is magic, version byte, little-endian iteration count, salt, IV,
 * ciphertext, MAC.
 */
#include "settings/crypt_format.h"

#include "platform/cipher.h"
#include "platform/fs.h"

namespace settings {
namespace {

constexpr size_t kSaltSize = 16;
constexpr size_t kIvSize = 16;
constexpr size_t kMacSize = 32;
// 4 + 1 + 4 + 16 + 16 = 41 bytes come before the ciphertext.
constexpr size_t kHeaderSize = sizeof(kCryptMagic) + 1 + 4 + kSaltSize + kIvSize;

// One PBKDF2 run gives both keys: the first half enciphers, the second authenticates.
bool DeriveKeys(const std::string& keyText, const std::string& salt, uint32_t iterations, std::string& encKey,
                std::string& macKey) {
  std::string both;
  // 64 bytes are asked for so that each half is a 32-byte key, one for AES-256 and one for
  // HMAC-SHA256.
  if (!platform::Pbkdf2Sha256(keyText, salt, iterations, 64, both)) return false;
  encKey = both.substr(0, 32);
  macKey = both.substr(32);
  return true;
}

}  // namespace

bool EncipherSettings(const std::string& iniText, const std::string& keyText, std::string& bytes) {
  std::string salt, iv, encKey, macKey, cipher, mac;
  if (!platform::RandomBytes(kSaltSize, salt) || !platform::RandomBytes(kIvSize, iv)) return false;
  if (!DeriveKeys(keyText, salt, kCryptIterations, encKey, macKey)) return false;
  if (!platform::Aes256CbcEncrypt(encKey, iv, iniText, cipher)) return false;
  bytes.assign(kCryptMagic, sizeof(kCryptMagic));
  bytes += static_cast<char>(kCryptVersion);
  // The count is written little-endian: 10000 (0x2710) becomes the bytes 0x10, 0x27, 0x00, 0x00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((kCryptIterations >> (8 * i)) & 0xFF);
  bytes += salt + iv + cipher;
  // The MAC covers the header as well as the ciphertext, so a changed iteration count, salt or IV
  // fails the check too.
  if (!platform::HmacSha256(macKey, bytes, mac)) return false;
  bytes += mac;
  return true;
}

bool DecipherSettings(const std::string& bytes, const std::string& keyText, std::string& iniText) {
  iniText.clear();
  // At least one 16-byte cipher block is required, and the ciphertext between header and MAC must
  // be whole blocks: 41 + 16 + 32 = 89 bytes is the smallest file accepted.
  if (bytes.size() < kHeaderSize + 16 + kMacSize || (bytes.size() - kHeaderSize - kMacSize) % 16 != 0) return false;
  if (bytes.compare(0, sizeof(kCryptMagic), std::string(kCryptMagic, sizeof(kCryptMagic))) != 0) return false;
  size_t at = sizeof(kCryptMagic);
  if (static_cast<uint8_t>(bytes[at++]) != kCryptVersion) return false;
  uint32_t iterations = 0;
  for (int i = 0; i < 4; ++i) iterations |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at++])) << (8 * i);
  // Bounding the count keeps a damaged or foreign file from making key derivation run for a very
  // long time.
  if (iterations == 0 || iterations > kCryptMaxIterations) return false;
  std::string salt = bytes.substr(at, kSaltSize);
  std::string iv = bytes.substr(at + kSaltSize, kIvSize);
  std::string signedPart = bytes.substr(0, bytes.size() - kMacSize);
  std::string cipher = signedPart.substr(kHeaderSize);
  std::string encKey, macKey, mac;
  if (!DeriveKeys(keyText, salt, iterations, encKey, macKey)) return false;
  if (!platform::HmacSha256(macKey, signedPart, mac)) return false;
  // The MAC is compared before any deciphering, so a wrong key text or altered bytes are refused
  // here and never reach the cipher.
  if (!platform::ConstantTimeEqual(mac, bytes.substr(bytes.size() - kMacSize))) return false;
  return platform::Aes256CbcDecrypt(encKey, iv, cipher, iniText);
}

std::string KeepDamagedFileAside(const std::string& path) {
  // Tries "<path>.damaged-1" up to "-1000"; a name already taken, or one that appears while the
  // rename fails, moves on to the next N.
  for (int n = 1; n <= 1000; ++n) {
    std::string aside = path + ".damaged-" + std::to_string(n);
    if (platform::PathExists(aside)) continue;
    if (platform::RenameNoReplace(path, aside)) return aside;
    // The target still does not exist, so the failure was not a name clash and further numbers
    // would fail alike.
    if (!platform::PathExists(aside)) return {};  // the rename failed for another reason
  }
  return {};
}

}  // namespace settings
