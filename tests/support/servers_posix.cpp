/*
 * POSIX side of the servers' client. Requests to the daemon go through libcurl, one handle per
 * call. The daemon is forked and exec'd with --watch-pid set to this process's id, so it stops on
 * its own when this process ends, and KeepAlive has nothing to do. Paths need no mapping.
 */
#include <curl/curl.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "tests/support/servers_os.h"

namespace testing_support::os {
namespace {

// libcurl write callback. Returning size * n tells curl that every byte was taken.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

Reply Http(const std::string& method, const std::string& address, const std::string& pathAndQuery) {
  Reply r;
  CURL* c = curl_easy_init();
  std::string url = "http://" + address + pathAndQuery;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // "*" bypasses every proxy, including those set in the environment. NOSIGNAL keeps curl's
  // timeout from using signals in a threaded test program.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An explicit zero-length POST body, so curl sends Content-Length: 0 instead of waiting for
  // data.
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  CURLcode rc = curl_easy_perform(c);
  // On a transport failure status stays 0, and error holds curl's text.
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
  } else {
    r.error = curl_easy_strerror(rc);
  }
  curl_easy_cleanup(c);
  return r;
}

bool StartDaemon(const std::string& program, const std::string& args, std::string& error) {
  if (access(program.c_str(), X_OK) != 0) {
    error = "the test daemon " + program + " is missing (build the native build)";
    return false;
  }
  std::vector<std::string> argv{program};
  // Arguments are split on whitespace, so no argument may contain a space.
  std::istringstream in(args + " --watch-pid " + std::to_string(getpid()));
  for (std::string a; in >> a;) argv.push_back(a);
  pid_t pid = fork();
  // In the child, _exit(127) runs only when execv fails. The parent does not see that failure;
  // DaemonAddress reports it when the state file never appears.
  if (pid == 0) {
    std::vector<char*> v;
    for (auto& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  if (pid < 0) return error = "fork failed", false;
  return true;
}

void KeepAlive(const std::string&) {}  // the daemon watches this process's id

std::string ToLinuxPath(const std::string& path) { return path; }

}  // namespace testing_support::os
