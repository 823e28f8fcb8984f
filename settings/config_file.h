// Settings files: the plain INI reader and the enciphered settings format.
#pragma once
#include <list>
#include <memory>
#include <string>

// Reads a plain INI file (see docs/settings-files.md for the accepted syntax).
// Text in the file is code page 936 unless it starts with a UTF-8 byte-order mark; every text
// handed out is UTF-8. A missing file reads as empty.
class CConfigFile {
 public:
  explicit CConfigFile(std::string path);
  virtual ~CConfigFile();

  long ReadString(std::string section, std::string key, std::string defaultValue, std::string& value);
  int ReadInteger(std::string section, std::string key, int defaultValue);
  // The section's lines in file order; a line without "=" yields itself.
  long ReadSection(std::string section, std::list<std::string>& lines);
  long ReadSections(std::list<std::string>& sections);

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// An enciphered settings file (docs/settings-files.md). Reads see the file as it was when the
// object was bound; every write reaches the disk atomically before it returns.
class CCryptConfigFile {
 public:
  CCryptConfigFile(std::string path, std::string keyText);
  virtual ~CCryptConfigFile();

  // Binds the object to another file; later reads and writes go there.
  void Initialize(std::string path, std::string keyText);

  long ReadString(std::string section, std::string key, std::string defaultValue, std::string& value);
  int ReadInteger(std::string section, std::string key, int defaultValue);
  // Non-zero once the whole file is on disk with the new value; 0 when nothing was written
  // (unwritable path, a name or value with a line break, a damaged file that cannot be kept aside).
  long WriteString(std::string section, std::string key, std::string value);
  long WriteInteger(std::string section, std::string key, int value);

  // For the settings tool: whether the bound file exists, and whether it exists but cannot be
  // read as settings with this key text (wrong key text, damaged, unreadable). Reads of such a
  // file give the defaults; the next write keeps it aside as "<file>.damaged-N".
  bool Exists() const;
  bool IsDamaged() const;
  // Every section and key as UTF-8 INI text.
  std::string ReadAll() const;
  // Writes every key of the UTF-8 INI text in one read-modify-write; 0 (nothing written) when
  // a name or value cannot be stored or the write fails.
  long Import(std::string iniText);

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};
