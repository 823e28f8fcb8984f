// The release description "UpdateConfig.ini": version rules and the parser.
#pragma once
#include <string>

#include "description/compare.h"
#include "description/file_entry.h"

// True when version a is greater than b, each read as "%d.%d.%d.%d".
bool IsNewerVersion(const std::string& a, const std::string& b);

// Byte-wise text comparison (unsigned bytes; a prefix is smaller): true when a > b.
bool IsTextGreater(const std::string& a, const std::string& b);

// What a description says and what the version and region rules make of it.
struct DescriptionCheck {
  std::string version;       // "VERSION"
  std::string region;        // "REGION"
  bool applies = false;      // the rules let the files be compared
  std::string why;           // for the run log: which rule decided
  InstallList files;         // the listed files that differ from the installed ones
  Refusals refused;          // names left out, or the whole list refused
};

// Reads the description at descriptionPath and compares its files with targetFolder when the
// release applies to the installed version and region. A missing file reads as empty.
// With pendingVersion set (an installation of that version was cut short), every listed file is
// compared whatever the rules say, so that the next run completes it.
DescriptionCheck CheckDescription(std::string targetFolder, const std::string& descriptionPath,
                                  const std::string& installedVersion, const std::string& installedRegion,
                                  const std::string& pendingVersion = {});

// The files of the release that differ from the installed ones, when the release applies.
InstallList ParseDescription(std::string targetFolder, const std::string& descriptionPath,
                             const std::string& installedVersion, const std::string& installedRegion);
