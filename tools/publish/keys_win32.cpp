// The Windows build of update-publish checks signatures but makes none: keys and signatures
// come from the Linux build, which has libcrypto.
#include "tools/publish/signing.h"

namespace publish {

const bool kCanSign = false;

namespace {

platform::Error NotHere() {
  return platform::MakeError(platform::ErrorCode::Internal,
                             "keys and signatures are made by the Linux build of update-publish only");
}

}  // namespace

struct Signer::Key {};

Signer::Signer() = default;
Signer::Signer(Signer&&) noexcept = default;
Signer::~Signer() = default;

platform::ErrorOr<Signer> Signer::Load(const std::string&) { return NotHere(); }
platform::ErrorOr<std::string> Signer::Sign(std::string_view) const { return NotHere(); }
platform::ErrorOr<std::string> GenerateKeyPair(const std::string&, const std::string&) { return NotHere(); }

}  // namespace publish
