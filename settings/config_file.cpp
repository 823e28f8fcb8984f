#include "settings/config_file.h"

#include <climits>

#include "platform/cipher.h"
#include "platform/fs.h"
#include "platform/strings.h"
#include "settings/crypt_format.h"
#include "settings/ini.h"

using settings::IniDocument;

namespace {

// A number as every settings reader takes it (atoi's way, clamped to int); the default when no
// digit leads or the key is missing.
int ReadNumber(const IniDocument& doc, const std::string& section, const std::string& key, int defaultValue) {
  std::string text;
  if (!doc.Get(section, key, text)) return defaultValue;
  return static_cast<int>(platform::ReadLeadingInt(text, INT_MIN, INT_MAX).value_or(defaultValue));
}

}  // namespace

// ---- CConfigFile ------------------------------------------------------------------------------

struct CConfigFile::Data {
  IniDocument doc;
};

CConfigFile::CConfigFile(std::string path) : data_(std::make_unique<Data>()) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  std::string text = IniDocument::DecodeFileText(bytes);
  // The file's bytes are let go before the document is built beside its text: a component list
  // of many thousand files is several MB.
  std::string().swap(bytes);
  data_->doc = IniDocument::Parse(text);
}

CConfigFile::~CConfigFile() = default;

long CConfigFile::ReadString(std::string section, std::string key, std::string defaultValue, std::string& value) {
  if (!data_->doc.Get(section, key, value)) value = std::move(defaultValue);
  return static_cast<long>(value.size());
}

int CConfigFile::ReadInteger(std::string section, std::string key, int defaultValue) {
  return ReadNumber(data_->doc, section, key, defaultValue);
}

long CConfigFile::ReadSection(std::string section, std::list<std::string>& lines) {
  const settings::IniSection* s = data_->doc.Find(section);
  if (!s) return 0;
  for (const auto& line : s->lines) lines.push_back(line.hasValue ? line.key + "=" + line.value : line.key);
  return static_cast<long>(s->lines.size());
}

long CConfigFile::ReadSections(std::list<std::string>& sections) {
  for (const auto& s : data_->doc.sections()) sections.push_back(s.name);
  return static_cast<long>(data_->doc.sections().size());
}

// ---- CCryptConfigFile -------------------------------------------------------------------------

namespace {

enum class FileState { Missing, Good, Damaged, Unreadable };

}  // namespace

struct CCryptConfigFile::Data {
  std::string path;
  std::string keyText;
  FileState state = FileState::Missing;
  IniDocument doc;

  void Load() {
    doc = IniDocument();
    std::string bytes;
    if (!platform::PathExists(path)) {
      state = FileState::Missing;
    } else if (!platform::ReadWholeFile(path, bytes)) {
      state = FileState::Unreadable;
    } else if (bytes.empty()) {
      state = FileState::Missing;  // nothing in it to lose
    } else {
      std::string text;
      if (settings::DecipherSettings(bytes, keyText, text)) {
        state = FileState::Good;
        doc = IniDocument::Parse(text);
      } else {
        state = FileState::Damaged;
      }
    }
  }

  // Read-modify-write of the whole file against what is on disk now. A damaged file is kept
  // aside under a new name first, so that a write never destroys what might still be rescued.
  template <typename Change>
  long Update(Change change) {
    Load();
    if (state == FileState::Unreadable) return 0;
    IniDocument next = state == FileState::Good ? doc : IniDocument();
    if (!change(next)) return 0;
    if (state == FileState::Damaged && settings::KeepDamagedFileAside(path).empty()) return 0;
    std::string bytes;
    if (!settings::EncipherSettings(next.Serialize(), keyText, bytes)) return 0;
    if (!platform::WriteFileAtomic(path, bytes)) return 0;
    doc = std::move(next);
    state = FileState::Good;
    return 1;
  }
};

CCryptConfigFile::CCryptConfigFile(std::string path, std::string keyText) : data_(std::make_unique<Data>()) {
  Initialize(std::move(path), std::move(keyText));
}

CCryptConfigFile::~CCryptConfigFile() = default;

void CCryptConfigFile::Initialize(std::string path, std::string keyText) {
  data_->path = std::move(path);
  data_->keyText = std::move(keyText);
  data_->Load();
}

long CCryptConfigFile::ReadString(std::string section, std::string key, std::string defaultValue,
                                  std::string& value) {
  if (!data_->doc.Get(section, key, value)) value = std::move(defaultValue);
  return static_cast<long>(value.size());
}

int CCryptConfigFile::ReadInteger(std::string section, std::string key, int defaultValue) {
  return ReadNumber(data_->doc, section, key, defaultValue);
}

long CCryptConfigFile::WriteString(std::string section, std::string key, std::string value) {
  return data_->Update([&](IniDocument& d) { return d.Set(section, key, value); });
}

long CCryptConfigFile::WriteInteger(std::string section, std::string key, int value) {
  return WriteString(std::move(section), std::move(key), std::to_string(value));
}

bool CCryptConfigFile::IsDamaged() const {
  return data_->state == FileState::Damaged || data_->state == FileState::Unreadable;
}

bool CCryptConfigFile::Exists() const { return data_->state != FileState::Missing; }

std::string CCryptConfigFile::ReadAll() const { return data_->doc.Serialize(); }

long CCryptConfigFile::Import(std::string iniText) {
  IniDocument in = IniDocument::Parse(iniText);
  return data_->Update([&](IniDocument& d) {
    for (const auto& s : in.sections())
      for (const auto& line : s.lines) {
        if (!line.hasValue) continue;
        std::string value;
        in.Get(s.name, line.key, value);
        // Get gives the first occurrence of a repeated key, as every reader sees it.
        if (!d.Set(s.name, line.key, value)) return false;
      }
    return true;
  });
}
