#include "tools/publish/publish.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "description/compare.h"
#include "description/signature.h"
#include "platform/fs.h"
#include "platform/md5.h"
#include "platform/sha256.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "settings/ini.h"
#include "settings/layout.h"
#include "tools/publish/signing.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

const char kUsage[] =
    "usage: update-publish [--type N] --version V [--region R] [--min-version V] [--unconditional] "
    "[--notify N] [--notes FILE] [--sign PRIVATE_KEY [--expires-in DAYS]] SOURCE_DIR OUT_DIR | "
    "update-publish --component --type N [--sign PRIVATE_KEY [--expires-in DAYS]] SOURCE_DIR OUT_DIR | "
    "update-publish keygen PRIVATE_KEY PUBLIC_KEY | update-publish verify TREE --keys PUBLIC_KEY [--at TIME] "
    "(keygen and --sign: Linux build only)";

struct Options {
  bool component = false;
  bool typeGiven = false;
  int32_t type = 1;
  std::string version, region, minimum, notesFile, source, out;
  bool unconditional = false;
  int notify = 0;
  std::string signKey;                // --sign: the private key's PEM file
  std::optional<int64_t> expiresIn;   // --expires-in: days
};

struct File {
  std::string name;    // relative, "\" between folders, UTF-8
  std::string source;  // full path of the source file
  std::string modifyTime;
  std::string digest;
  std::string sha256;
  int64_t size = -1;
  bool failed = false;
};

// A whole decimal number with an optional "-" in front, within [lo, hi].
bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  const bool negative = !text.empty() && text[0] == '-';
  std::optional<int64_t> v = platform::ReadWholeNumber(std::string_view(text).substr(negative ? 1 : 0), 0, INT64_MAX);
  if (!v) return false;
  const int64_t n = negative ? -*v : *v;
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

// Four decimal numbers separated by dots, each within the 32-bit range the updater reads.
bool IsVersionText(const std::string& v) {
  int parts = 0;
  size_t pos = 0;
  while (true) {
    size_t dot = v.find('.', pos);
    std::string part = v.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    int64_t n;
    if (part.empty() || part[0] == '-' || !ParseInt(part, 0, INT32_MAX, n)) return false;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

// A value the INI reader gives back exactly: one line, no blanks at the ends, no enclosing quotes.
bool IsPlainValue(const std::string& v) {
  if (!settings::IniDocument::CanHoldValue(v)) return false;
  if (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t')) return false;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return false;
  return true;
}

// --sign PRIVATE_KEY and --expires-in DAYS, with the value after them.
std::string ParseSigningOption(const std::string& a, const std::vector<std::string>& args, size_t& i, Options& o) {
  if (i + 1 >= args.size()) return a + " needs a value";
  const std::string& v = args[++i];
  if (a == "--sign") {
    o.signKey = v;
    return "";
  }
  int64_t days;
  if (!ParseInt(v, 1, 36500, days)) return "--expires-in takes a number of days from 1 to 36500, not \"" + v + "\"";
  o.expiresIn = days;
  return "";
}

std::string ParseArgs(const std::vector<std::string>& args, Options& o) {
  std::vector<std::string> positional;
  bool versionGiven = false, releaseOption = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--component") {
      o.component = true;
    } else if (a == "--unconditional") {
      o.unconditional = releaseOption = true;
    } else if (a == "--type" || a == "--notify") {
      if (!value(v)) return a + " needs a value";
      int64_t n;
      if (a == "--type") {
        if (!ParseInt(v, INT32_MIN, INT32_MAX, n)) return "--type takes a whole number, not \"" + v + "\"";
        o.type = static_cast<int32_t>(n);
        o.typeGiven = true;
      } else {
        if (!ParseInt(v, 0, 2, n)) return "--notify takes 0, 1 or 2, not \"" + v + "\"";
        o.notify = static_cast<int>(n);
        releaseOption = true;
      }
    } else if (a == "--version" || a == "--region" || a == "--min-version" || a == "--notes") {
      if (!value(v)) return a + " needs a value";
      releaseOption = true;
      if (a == "--version") {
        o.version = v;
        versionGiven = true;
      } else if (a == "--region") {
        o.region = v;
      } else if (a == "--min-version") {
        o.minimum = v;
      } else {
        o.notesFile = v;
      }
    } else if (a == "--sign" || a == "--expires-in") {
      if (std::string why = ParseSigningOption(a, args, i, o); !why.empty()) return why;
    } else if (a == "--help" || a == "-h") {
      return kUsage;
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      return "unknown option " + a;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) return "expected SOURCE_DIR and OUT_DIR";
  if (o.expiresIn && o.signKey.empty()) return "--expires-in needs --sign";
  if (!o.signKey.empty() && !kCanSign) return "--sign: signatures are made by the Linux build of update-publish only";
  o.source = positional[0];
  o.out = positional[1];
  if (o.component) {
    if (releaseOption) return "--component takes only --type";
    if (!o.typeGiven) return "--component needs --type";
    if (o.type == 1) return "update type 1 is the client itself: publish it as a release, not a component list";
    return "";
  }
  if (!versionGiven) return "--version is required";
  if (!IsVersionText(o.version)) return "--version must be four numbers with dots, like 2.0.1.15, not \"" + o.version + "\"";
  if (!o.minimum.empty() && !IsVersionText(o.minimum))
    return "--min-version must be four numbers with dots, not \"" + o.minimum + "\"";
  if (!IsPlainValue(o.region)) return "--region must be one line without blanks at the ends or quotes around it";
  std::string cp;
  if (!platform::IsValidUtf8(o.region) || !platform::Utf8ToCp936(o.region, cp))
    return "--region cannot be written in code page 936";
  return "";
}

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// Reads the notes (UTF-8, optional BOM) and gives their code page 936 bytes in Base64.
std::string NotesToBase64(const std::string& path, std::string& encoded) {
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return "cannot read the notes file " + path;
  text = std::string(platform::StripUtf8Bom(text));
  if (!platform::IsValidUtf8(text)) return "the notes file " + path + " is not UTF-8 text";
  std::string bytes;
  if (!platform::Utf8ToCp936(text, bytes)) return "the notes in " + path + " hold characters that code page 936 cannot write";
  encoded = platform::EncodeBase64(bytes);
  return "";
}

std::string FormatTime(fs::file_time_type t) {
  using namespace std::chrono;
  auto sys = time_point_cast<seconds>(file_clock::to_sys(t));
  auto day = floor<days>(sys);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{sys - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

// Every regular file below the source folder, names checked, in byte order of their names.
std::string CollectFiles(const Options& o, std::vector<File>& files) {
  std::error_code ec;
  fs::path root = platform::FsPath(o.source);
  if (!fs::is_directory(root, ec)) return "the source folder " + o.source + " does not exist";
  fs::recursive_directory_iterator it(root, ec), end;
  for (bool first = true; ; first = false) {
    if (!first) it.increment(ec);
    if (ec) return "cannot read the source folder " + o.source + ": " + ec.message();
    if (it == end) break;
    const fs::directory_entry& e = *it;
    fs::path rel = e.path().lexically_relative(root);
    std::string name;
    for (const auto& part : rel) {
      std::string p = platform::Utf8Of(part);
      // A "\" inside a POSIX file name would split it into folders on the client.
      if (p.find('\\') != std::string::npos) return "cannot publish " + Quote(platform::Utf8Of(rel)) + ": \"\\\" in a name";
      name += (name.empty() ? "" : "\\") + p;
    }
    if (e.is_symlink(ec) && e.is_directory(ec)) return "cannot publish " + Quote(name) + ": links to folders are not followed";
    if (e.is_directory(ec)) continue;
    if (!e.is_regular_file(ec)) return "cannot publish " + Quote(name) + ": not a regular file";
    if (std::string why = RefuseName(name); !why.empty()) return "cannot publish " + Quote(name) + ": " + why;
    File f;
    f.name = name;
    f.source = platform::Utf8Of(e.path());
    f.modifyTime = FormatTime(e.last_write_time(ec));
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
  // Section names ignore letter case, and so does Windows: two such names are one file there.
  const char* descriptionName = o.component ? "config.ini" : "UpdateConfig.ini";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& n = files[i].name;
    if (platform::EqualsNoCase(n, descriptionName))
      return "cannot publish " + Quote(n) + ": the file list itself has that name";
    if (!o.component && (platform::EqualsNoCase(n, "Version") || platform::EqualsNoCase(n, "FILES")))
      return "cannot publish " + Quote(n) + ": the description uses that name for its own section";
    for (size_t j = i + 1; j < files.size(); ++j)
      if (platform::EqualsNoCase(n, files[j].name))
        return "cannot publish both " + Quote(n) + " and " + Quote(files[j].name) + ": they differ only in letter case";
  }
  if (files.empty()) return "the source folder " + o.source + " holds no files";
  return "";
}

// MD5 and SHA-256 of the file, from one read.
bool HashBoth(const std::string& path, File& f) {
  platform::Hasher md5 = platform::Hasher::Md5(), sha256 = platform::Hasher::Sha256();
  platform::Hasher* both[] = {&md5, &sha256};
  if (!platform::HashFile(path, both).ok()) return false;
  f.digest = md5.Final();
  f.sha256 = sha256.Final();
  return !f.digest.empty() && !f.sha256.empty();
}

// Copies each file into the release folder (beside, then renamed) and hashes the copy, on
// several threads; the digest is of the bytes the server will hand out.
std::string CopyAndHash(const std::string& folder, std::vector<File>& files, const Console& console) {
  int64_t totalBytes = 0;
  for (const auto& f : files) totalBytes += std::max<int64_t>(0, platform::FileSize(f.source));
  std::atomic<size_t> next{0}, done{0};
  std::atomic<int64_t> doneBytes{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size(); ++done) {
      File& f = files[i];
      std::string dest = folder + f.name;
      size_t slash = dest.find_last_of("\\/");
      std::string tmp = platform::TempPathBeside(dest);
      if (!platform::CreateDirectories(dest.substr(0, slash)) || !platform::CopyFileOver(f.source, tmp) ||
          !HashBoth(tmp, f) || (f.size = platform::FileSize(tmp)) < 0 ||
          !platform::RenameReplace(tmp, dest)) {
        platform::RemoveFile(tmp);
        f.failed = true;
        continue;
      }
      doneBytes += f.size;
    }
  };
  unsigned n = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  auto start = std::chrono::steady_clock::now();
  bool shown = false;
  while (done.load() < files.size()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!console.showProgress) continue;
    // Only a run that takes more than a moment shows where it is.
    if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) continue;
    char line[128];
    std::snprintf(line, sizeof line, "copying and hashing: %zu/%zu files, %lld/%lld MB", done.load(), files.size(),
                  static_cast<long long>(doneBytes.load() >> 20), static_cast<long long>(totalBytes >> 20));
    console.progress(line);
    shown = true;
  }
  for (auto& t : threads) t.join();
  if (shown) console.progress("");
  for (const auto& f : files)
    if (f.failed) return "cannot copy " + Quote(f.name) + " into " + folder;
  return "";
}

// The description (or component list) as UTF-8 text with Windows line ends. Every name and
// value was checked to be one the INI text holds as it is, so no Set here can fail.
std::string BuildIni(const Options& o, const std::string& notes, const std::vector<File>& files) {
  settings::IniDocument ini;
  if (!o.component) {
    ini.Set("Version", "VERSION", o.version);
    ini.Set("Version", "REGION", o.region);
    ini.Set("Version", "MINIMUMVERSION", o.minimum);
    ini.Set("Version", "UNCONDITIONALUPDATE", o.unconditional ? "1" : "0");
    ini.Set("Version", "NOTIFIY", std::to_string(o.notify));
    ini.Set("Version", "NEWTRAIT", notes);
    for (const auto& f : files) ini.AddName("FILES", f.name);
  }
  for (const auto& f : files) {
    ini.Set(f.name, "MD5", f.digest);
    ini.Set(f.name, "SIZE", std::to_string(f.size));
    ini.Set(f.name, "MODIFYTIME", f.modifyTime);
    ini.Set(f.name, "SHA256", f.sha256);
  }
  return ini.Serialize({.lineEnd = "\r\n", .blankLineBetweenSections = true});
}

// The text of the signature file for the description's bytes, made before the description is
// written: a key that fails to sign leaves the earlier release as it was.
std::string MakeSignature(const Options& o, const Signer& signer, const std::string& bytes, std::string& text) {
  std::string served = description::ServedName(o.type, o.component ? "config.ini" : "UpdateConfig.ini");
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto signature = SignDescription(signer, bytes, served, now, o.expiresIn);
  if (!signature.ok()) return signature.error().reason;
  text = signature.release_value();
  return "";
}

// The signature file beside the description, or, publishing unsigned, no stale one left from an
// earlier signed release: it would no longer match and only hide that the list is unsigned.
std::string WriteSignature(const std::string& descPath, const std::optional<std::string>& text) {
  std::string sigPath = description::SignaturePath(descPath);
  if (text) return platform::WriteFileAtomic(sigPath, *text) ? "" : "cannot write " + sigPath;
  if (platform::PathExists(sigPath) && !platform::RemoveFile(sigPath)) return "cannot remove the old " + sigPath;
  return "";
}

}  // namespace

std::string RefuseName(const std::string& name) {
  // What the updater itself refuses (Windows could not create it, or it leaves its folder):
  // the one rule both sides share.
  if (std::string why = settings::RefuseRelativeName(name); !why.empty()) return why + ": the updater would leave it out";
  if (!platform::IsValidUtf8(name)) return "not UTF-8";
  std::string cp;
  if (!platform::Utf8ToCp936(name, cp)) return "code page 936 cannot write this name";
  if (!settings::IniDocument::CanHoldSection(name) || !settings::IniDocument::CanHoldKey(name))
    return "a description cannot hold this name (\"=\", \"]\", a leading \"[\" or \";\", or blanks at the ends)";
  return "";
}

int Run(const std::vector<std::string>& args, const Console& console) {
  if (!args.empty() && (args[0] == "keygen" || args[0] == "verify")) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "keygen" ? RunKeygen(rest, console) : RunVerify(rest, console);
  }
  Options o;
  if (std::string why = ParseArgs(args, o); !why.empty()) {
    console.error(why == kUsage ? why : "update-publish: " + why);
    return 2;
  }
  auto fail = [&](const std::string& why) {
    console.error("update-publish: " + why);
    return 1;
  };
  std::string notes;
  if (!o.notesFile.empty())
    if (std::string why = NotesToBase64(o.notesFile, notes); !why.empty()) return fail(why);
  std::vector<File> files;
  if (std::string why = CollectFiles(o, files); !why.empty()) return fail(why);
  // A key that cannot sign is found before anything is copied.
  std::optional<Signer> signer;
  if (!o.signKey.empty()) {
    auto loaded = Signer::Load(o.signKey);
    if (!loaded.ok()) return fail(loaded.error().reason);
    signer.emplace(loaded.release_value());
  }

  std::string outDir = o.out;
  if (outDir.back() != '\\' && outDir.back() != '/') outDir += platform::NativePath("\\");
  std::string folder = outDir + std::to_string(o.type) + platform::NativePath("\\");
  // Publishing into the source would list the release inside itself on the next run.
  {
    std::error_code ec;
    fs::path src = fs::weakly_canonical(platform::FsPath(o.source), ec), dst = fs::weakly_canonical(platform::FsPath(folder), ec);
    auto rel = dst.lexically_relative(src);
    if (!rel.empty() && *rel.begin() != "..") return fail("the release folder " + folder + " lies inside the source folder");
  }
  if (!platform::CreateDirectories(folder)) return fail("cannot create the release folder " + folder);
  if (std::string why = CopyAndHash(folder, files, console); !why.empty()) return fail(why);

  // Written last and in one step: a server never hands out a list of files not yet in place.
  std::string bytes;
  if (!platform::Utf8ToCp936(BuildIni(o, notes, files), bytes)) return fail("code page 936 cannot write the description");
  std::string descPath = folder + (o.component ? "config.ini" : "UpdateConfig.ini");
  std::optional<std::string> signature;
  if (signer)
    if (std::string why = MakeSignature(o, *signer, bytes, signature.emplace()); !why.empty()) return fail(why);
  if (!platform::WriteFileAtomic(descPath, bytes)) return fail("cannot write " + descPath);
  // The signature follows its description at once; a client that fetches the pair in between
  // sees a mismatch and keeps what it has until its next run.
  if (std::string why = WriteSignature(descPath, signature); !why.empty()) return fail(why);

  int64_t total = 0;
  for (const auto& f : files) total += f.size;
  console.out("published " + std::to_string(files.size()) + " files (" + std::to_string(total) + " bytes)" +
              (o.component ? std::string(" as a component list") : " as release " + o.version) + " in " + folder +
              (signer ? ", signed by key " + signer->publicKey().id : std::string()));
  return 0;
}

}  // namespace publish
