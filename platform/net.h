// Host-name lookup seam: getaddrinfo, after starting Windows Sockets 2.0 on Windows.
#pragma once
#include <string>

namespace platform {

// True when the platform's IPv4 address parser (inet_addr) takes text as an address.
bool IsIPv4Text(const std::string& text);

// The first IPv4 address of name in dotted form; false (dotted unchanged) when the lookup fails.
bool LookupIPv4(const std::string& name, std::string& dotted);

}  // namespace platform
