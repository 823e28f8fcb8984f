// Writing release descriptions the way the server holds them: INI text in code page 936.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/md5.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace description_test {

// Writes UTF-8 INI text to path as code page 936 bytes, with CR LF line ends.
inline void WriteCp936Ini(const std::string& path, const std::string& utf8) {
  std::string crlf;
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string bytes;
  ASSERT_TRUE(platform::Utf8ToCp936(crlf, bytes)) << "not encodable in code page 936";
  testing_support::WriteFile(path, bytes);
}

inline std::string Md5Text(const std::string& path) {
  CMD5 md5;
  std::string d;
  md5.GetFileMD5(path, d);
  return d;
}

// A file section: "[name]" with MD5, SIZE and MODIFYTIME.
inline std::string Section(const std::string& name, const std::string& md5, const std::string& size = "3",
                           const std::string& time = "2024-01-02 03:04:05") {
  return "[" + name + "]\nMD5=" + md5 + "\nSIZE=" + size + "\nMODIFYTIME=" + time + "\n";
}

}  // namespace description_test
