#include "description/compare.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/fs.h"
#include "platform/md5.h"
#include "platform/strings.h"
#include "settings/config_file.h"
#include "settings/layout.h"

namespace {

// More threads than this only queue up on the disk.
constexpr unsigned kMaxHashThreads = 4;

// The file's digest text: empty when it cannot be read.
std::string DigestOf(CMD5& md5, const std::string& path) {
  std::string digest;
  if (!md5.GetFileMD5(path, digest)) digest.clear();
  return digest;
}

FileEntry EntryFromSection(CConfigFile& description, const std::string& name) {
  FileEntry e;
  e.Name = name;
  description.ReadString(name, "MODIFYTIME", "", e.ModifyTime);
  description.ReadString(name, "SIZE", "", e.Size);
  description.ReadString(name, "MD5", "", e.Md5);
  description.ReadString(name, "SHA256", "", e.Sha256);
  return e;
}

}  // namespace

bool IsValidEntryName(const std::string& name) { return settings::RefuseRelativeName(name).empty(); }

std::vector<std::string> ComputeDigests(const std::vector<std::string>& paths) {
  std::vector<std::string> digests(paths.size());
  // The same path listed twice is read once and its digest shared.
  // Equal paths are found by sorting indexes rather than through a map of path copies: a
  // component list of many thousand files would hold a second copy of every path.
  std::vector<size_t> unique;  // indexes of first occurrences, in list order
  std::vector<size_t> firstOf(paths.size());
  {
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return paths[a] < paths[b]; });
    for (size_t k = 0; k < order.size(); ++k) {
      const bool fresh = k == 0 || paths[order[k]] != paths[order[k - 1]];
      firstOf[order[k]] = fresh ? order[k] : firstOf[order[k - 1]];
      if (fresh) unique.push_back(order[k]);
    }
    std::sort(unique.begin(), unique.end());
  }
  // Largest files first, so that no thread is left with one big file at the end.
  if (unique.size() > 1) {
    std::vector<int64_t> sizes(paths.size(), 0);
    for (size_t i : unique) sizes[i] = platform::FileSize(paths[i]);
    std::stable_sort(unique.begin(), unique.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    CMD5 md5;
    for (size_t k; (k = next.fetch_add(1)) < unique.size();) digests[unique[k]] = DigestOf(md5, paths[unique[k]]);
  };
  unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  size_t helpers = std::min<size_t>(std::min(hw, kMaxHashThreads), unique.size());
  helpers = helpers > 0 ? helpers - 1 : 0;  // the calling thread works too
  std::vector<std::thread> threads;
  for (size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others, or this thread alone, do the rest
    }
  }
  work();
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < paths.size(); ++i)
    if (firstOf[i] != i) digests[i] = digests[firstOf[i]];
  return digests;
}

InstallList SelectFiles(CConfigFile& description, const std::list<std::string>& names,
                        const std::string& baseFolder, Refusals* refused) {
  if (names.size() > kMaxListEntries) {
    if (refused)
      refused->list = std::to_string(names.size()) + " entries listed, more than " + std::to_string(kMaxListEntries);
    return {};
  }
  struct Item {
    const std::string* name;
    bool exists;
    size_t hashIndex;
  };
  std::vector<Item> items;
  std::vector<std::string> paths;
  for (const auto& name : names) {
    // A name that would leave the folder, or that Windows reads as another file, is never
    // requested nor written; the rest of the list goes on.
    if (std::string why = settings::RefuseRelativeName(name); !why.empty()) {
      if (refused) refused->names.push_back(name + ": " + why);
      continue;
    }
    std::string local = baseFolder + name;
    bool exists = platform::PathExists(local);
    items.push_back({&name, exists, paths.size()});
    if (exists) paths.push_back(std::move(local));
  }
  std::vector<std::string> digests = ComputeDigests(paths);
  InstallList out;
  for (const auto& item : items) {
    if (item.exists) {
      std::string listed;
      description.ReadString(*item.name, "MD5", "", listed);
      if (platform::EqualsNoCase(digests[item.hashIndex], listed)) continue;
    }
    out.push_back(EntryFromSection(description, *item.name));
  }
  return out;
}

InstallList SelectComponentFiles(const std::string& stagingFolder, const std::string& targetFolder,
                                 int32_t updateType, Refusals* refused) {
  CConfigFile list(stagingFolder + "config.ini");
  std::list<std::string> names;
  list.ReadSections(names);
  if (updateType == 5) names.remove_if([](const std::string& n) { return n.find(".exe") != std::string::npos; });
  return SelectFiles(list, names, targetFolder, refused);
}

DownloadList SelectMissingFiles(const InstallList& installList, const std::string& stagingFolder) {
  std::vector<std::string> paths;
  std::vector<size_t> hashIndex(installList.size(), SIZE_MAX);
  for (size_t i = 0; i < installList.size(); ++i) {
    std::string staged = stagingFolder + installList[i].Name;
    if (platform::PathExists(staged)) {
      hashIndex[i] = paths.size();
      paths.push_back(std::move(staged));
    }
  }
  std::vector<std::string> digests = ComputeDigests(paths);
  DownloadList out;
  for (size_t i = 0; i < installList.size(); ++i) {
    if (hashIndex[i] != SIZE_MAX && platform::EqualsNoCase(digests[hashIndex[i]], installList[i].Md5)) continue;
    out.push_back(installList[i].Name);
  }
  return out;
}
