/*
 * Resolves host names to dotted IPv4 text with getaddrinfo and tests text against inet_addr's
 * parser.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net.h"

namespace platform {

bool IsIPv4Text(const std::string& text) { return inet_addr(text.c_str()) != INADDR_NONE; }

bool LookupIPv4(const std::string& name, std::string& dotted) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first result is used; on failure dotted keeps its old value.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  char text[INET_ADDRSTRLEN] = {};
  bool ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  if (ok) dotted = text;
  return ok;
}

}  // namespace platform
