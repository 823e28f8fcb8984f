/*
 * Signs descriptions and checks a published tree. SignDescription fills the signature fields,
 * signs the message built from them and the description's bytes, then verifies the result with the
 * signer's own public key. RunVerify gathers the tree's numeric type folders in name order and
 * runs TreeCheck::List once for each of the two list names in each folder. TreeCheck checks the
 * signature and then each listed file, collecting every problem it finds. The problems go to the
 * out stream, and any problem makes the exit code 1.
 */
#include "tools/publish/signing.h"

#include <chrono>
#include <filesystem>
#include <map>

#include "description/compare.h"
#include "description/signature.h"
#include "platform/fs.h"
#include "platform/strings.h"
#include "platform/sha256.h"
#include "settings/ini.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

using platform::ErrorCode;
using platform::MakeError;

const char kKeygenUsage[] = "usage: update-publish keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE";
const char kVerifyUsage[] = "usage: update-publish verify TREE --keys PUBLIC_KEY_FILE [--at YYYY-MM-DDTHH:MM:SSZ]";

// The two kinds of file list a tree holds, by update type folder.
constexpr const char* kListNames[] = {"UpdateConfig.ini", "config.ini"};

int64_t NowUnix() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Accepts only digits, with one leading "-" when more follows it, up to 11 characters: "7" and
// "-7" pass, but "-", "7a" and "" do not.
bool IsTypeFolderName(const std::string& name) {
  if (name.empty() || name.size() > 11) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (!(name[i] >= '0' && name[i] <= '9') && !(i == 0 && name[i] == '-' && name.size() > 1)) return false;
  return true;
}

// Checks one description or component list of a tree; every problem found goes to problems.
class TreeCheck {
 public:
  TreeCheck(const description::TrustedKeys& keys, int64_t now) : keys_(keys), now_(now) {}

  // A list that is present is counted and has its files checked, whatever its signature shows. A
  // lone .sig with no list beside it is reported and nothing more is done.
  void List(const std::string& folder, const std::string& type, const char* listName) {
    std::string path = folder + listName, sigPath = description::SignaturePath(path);
    std::string served = type + "/" + listName;
    bool hasList = platform::PathExists(path), hasSig = platform::PathExists(sigPath);
    if (!hasList) {
      if (hasSig) Problem(served + ".sig: no " + listName + " beside it");
      return;
    }
    ++lists_;
    std::string bytes, sigText;
    if (!platform::ReadWholeFile(path, bytes)) return Problem(served + ": cannot be read");
    if (!hasSig) {
      Problem(served + ": " + description::MissingSignature(served).reason);
    } else if (platform::FileSize(sigPath) > static_cast<int64_t>(description::kMaxSignatureFileSize) ||
               !platform::ReadWholeFile(sigPath, sigText)) {
      Problem(served + ".sig: cannot be read, or too large");
    } else if (auto ok = description::VerifyDescription(bytes, sigText, keys_, now_, served); !ok.ok()) {
      Problem(served + ": " + ok.reason());
    }
    // Runs even when the signature is missing or wrong, so one run reports signature and file
    // problems together.
    Files(folder, type, listName, bytes);
  }

  void Problem(const std::string& line) { problems_.push_back(line); }
  const std::vector<std::string>& problems() const { return problems_; }
  int lists() const { return lists_; }
  int files() const { return files_; }

 private:
  // UpdateConfig.ini names its files as the valueless lines of [FILES], and lines with a value
  // there are skipped. In config.ini every section name is a file. This matches the layout
  // publish's BuildIni writes.
  void Files(const std::string& folder, const std::string& type, const std::string& listName, const std::string& bytes) {
    settings::IniDocument doc = settings::IniDocument::Parse(settings::IniDocument::DecodeFileText(bytes));
    std::vector<std::string> names;
    if (listName == "UpdateConfig.ini") {
      const settings::IniSection* list = doc.Find("FILES");
      if (!list) return Problem(type + "/" + listName + ": no [FILES] section");
      for (const auto& line : list->lines)
        if (!line.hasValue) names.push_back(line.key);
    } else {
      for (const auto& s : doc.sections()) names.push_back(s.name);
    }
    for (const auto& name : names) File(folder, type, doc, name);
  }

  // The "\" separators are shown as "/" in messages only. The path on disk comes from NativePath.
  // files_ counts only names that pass IsValidEntryName.
  void File(const std::string& folder, const std::string& type, const settings::IniDocument& doc, const std::string& name) {
    std::string shown = type + "/" + name;
    for (char& c : shown)
      if (c == '\\') c = '/';
    if (!IsValidEntryName(name)) return Problem(shown + ": a name the updater leaves out");
    ++files_;
    std::string size, md5, sha256;
    doc.Get(name, "SIZE", size);
    doc.Get(name, "MD5", md5);
    doc.Get(name, "SHA256", sha256);
    std::string path = folder + platform::NativePath(name);
    int64_t onDisk = platform::FileSize(path);
    // A missing file or a folder yields one problem, and no hashing is attempted.
    if (onDisk < 0 || platform::IsDirectory(path)) return Problem(shown + ": missing");
    // SIZE is compared as text with the decimal size on disk, so "012" against 12 bytes, or an
    // empty SIZE, is reported.
    if (size != std::to_string(onDisk)) Problem(shown + ": SIZE " + size + " listed, " + std::to_string(onDisk) + " bytes on disk");
    platform::Hasher md5Hasher = platform::Hasher::Md5(), shaHasher = platform::Hasher::Sha256();
    platform::Hasher* both[] = {&md5Hasher, &shaHasher};
    if (auto read = platform::HashFile(path, both); !read.ok()) return Problem(shown + ": cannot be read");
    // MD5 is compared without regard to letter case, but SHA256 must match exactly. An empty
    // SHA256 gets its own message instead of a mismatch.
    if (!platform::EqualsNoCase(md5, md5Hasher.Final())) Problem(shown + ": MD5 differs from the listed one");
    if (sha256.empty())
      Problem(shown + ": no SHA256 listed");
    else if (sha256 != shaHasher.Final())
      Problem(shown + ": SHA256 differs from the listed one");
  }

  const description::TrustedKeys& keys_;
  int64_t now_;
  std::vector<std::string> problems_;
  int lists_ = 0, files_ = 0;
};

}  // namespace

platform::ErrorOr<std::string> SignDescription(const Signer& signer, std::string_view descriptionBytes,
                                               const std::string& servedName, int64_t now,
                                               std::optional<int64_t> expiresInDays) {
  description::SignatureFile file;
  file.fields.file = servedName;
  file.fields.keyId = signer.publicKey().id;
  file.fields.signedAt = now;
  // Days are turned into seconds: --expires-in 30 gives now + 2592000.
  if (expiresInDays) file.fields.expiresAt = now + *expiresInDays * 86400;
  UPD_TRY_ASSIGN(file.signature, signer.Sign(description::SignedMessage(file.fields, descriptionBytes)));
  std::string text = description::FormatSignatureFile(file);
  // What a client will do with it, before anyone can fetch it.
  description::TrustedKeys own({signer.publicKey()});
  // Verifies at the same instant, trusting only the signer's own key, so a signature a client
  // would reject is never returned.
  if (auto ok = description::VerifyDescription(descriptionBytes, text, own, now, servedName); !ok.ok())
    return MakeError(ErrorCode::Internal, "the new signature does not verify: " + ok.reason());
  return text;
}

int RunKeygen(const std::vector<std::string>& args, const Console& console) {
  // Arguments starting with "-" are refused so that an option is not mistaken for a key file name.
  // A usage error exits 2, and a failure from GenerateKeyPair exits 1.
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-') {
    console.error(kKeygenUsage);
    return 2;
  }
  auto id = GenerateKeyPair(args[0], args[1]);
  if (!id.ok()) {
    console.error("update-publish: " + id.error().reason);
    return 1;
  }
  console.out("new key " + id.value() + ": private " + args[0] + ", public " + args[1]);
  return 0;
}

int RunVerify(const std::vector<std::string>& args, const Console& console) {
  std::string tree, keysPath, at;
  for (size_t i = 0; i < args.size(); ++i) {
    // --keys and --at each take the next argument, and a repeated one overwrites the earlier
    // value. Only one positional TREE is allowed, and anything else gives the usage error.
    if ((args[i] == "--keys" || args[i] == "--at") && i + 1 < args.size()) {
      (args[i] == "--keys" ? keysPath : at) = args[i + 1];
      ++i;
    } else if (tree.empty() && !args[i].empty() && args[i][0] != '-') {
      tree = args[i];
    } else {
      console.error(kVerifyUsage);
      return 2;
    }
  }
  if (tree.empty() || keysPath.empty()) {
    console.error(kVerifyUsage);
    return 2;
  }
  int64_t now = NowUnix();
  // --at replaces the current time, so expiry is judged as of that moment.
  if (!at.empty()) {
    auto t = description::ParseUtcTime(at);
    if (!t) {
      console.error("update-publish: --at takes a time like 2026-12-16T04:00:00Z, not \"" + at + "\"");
      return 2;
    }
    now = *t;
  }
  auto keys = description::LoadTrustedKeys(keysPath);
  if (!keys.ok()) {
    console.error("update-publish: " + keys.error().reason);
    return 1;
  }
  TreeCheck check(keys.value(), now);
  std::error_code ec;
  // Type folders in a stable order, so two runs print the same lines.
  std::map<std::string, std::string> types;
  for (fs::directory_iterator it(platform::FsPath(tree), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = platform::Utf8Of(it->path().filename());
    // The entry's kind has its own error code, so failing to tell the kind skips that entry
    // without ending the listing, which ec controls.
    std::error_code kind;
    if (IsTypeFolderName(name) && it->is_directory(kind)) types[name] = platform::Utf8Of(it->path());
  }
  if (ec) {
    console.error("update-publish: cannot read the tree " + tree + ": " + ec.message());
    return 1;
  }
  for (const auto& [type, path] : types) {
    std::string folder = path + platform::NativePath("\\");
    // A folder with neither list nor signature gets a single problem here. List then finds nothing
    // to report for it.
    if (!platform::PathExists(folder + kListNames[0]) && !platform::PathExists(folder + kListNames[1]) &&
        !platform::PathExists(folder + kListNames[0] + ".sig") && !platform::PathExists(folder + kListNames[1] + ".sig"))
      check.Problem(type + ": neither UpdateConfig.ini nor config.ini");
    for (const char* list : kListNames) check.List(folder, type, list);
  }
  // An empty or unreadable-free tree with no numeric folders still fails.
  if (types.empty()) check.Problem(tree + ": no update type folder");
  // Problems go to out one per line, and only the count goes to error.
  for (const auto& p : check.problems()) console.out(p);
  if (!check.problems().empty()) {
    console.error("update-publish: " + std::to_string(check.problems().size()) + " problem(s) in " + tree);
    return 1;
  }
  console.out("verified " + tree + ": " + std::to_string(check.lists()) + " signed file lists and " +
              std::to_string(check.files()) + " files, as of " + description::FormatUtcTime(now));
  return 0;
}

}  // namespace publish
