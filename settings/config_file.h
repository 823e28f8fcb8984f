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
  long WriteString(std::string section, std::string key, std::string value);
  long WriteInteger(std::string section, std::string key, int value);

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};
