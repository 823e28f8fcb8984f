/*
 * Resolves host names to dotted IPv4 text on Windows and tests text against inet_addr's parser.
 */
#include "platform/windows_header.h"
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net.h"
#include "platform/wide.h"

namespace platform {

bool IsIPv4Text(const std::string& text) { return inet_addr(text.c_str()) != INADDR_NONE; }

bool LookupIPv4(const std::string& name, std::string& dotted) {
  WSADATA data;
  // Each call starts Windows Sockets itself and always ends with WSACleanup, so callers need no
  // socket setup.
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  bool ok = false;
  // The name is widened for the wide-character lookup, and only the first result is used.
  if (GetAddrInfoW(Widen(name).c_str(), nullptr, &hints, &found) == 0 && found) {
    char text[INET_ADDRSTRLEN] = {};
    ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text) != nullptr;
    FreeAddrInfoW(found);
    if (ok) dotted = text;
  }
  // Reached on success and failure alike, balancing the startup above.
  WSACleanup();
  return ok;
}

}  // namespace platform
