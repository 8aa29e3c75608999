// Parsing of the port names the library serves: socket://HOST:PORT, usb:/dev/usb/lpN and file
// ports (a file port that names a USB printer class device is a USB port).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtx52::pc {

struct PortName {
  enum class Kind { kSocket, kFile, kUsb };
  Kind kind = Kind::kFile;
  std::string path;        // file and USB ports: the path after the prefix
  std::string host;        // socket ports: a host name or an IPv4/IPv6 address
  std::uint16_t port = 0;  // socket ports: 1..65535
};

// Nothing when the name is not one of the served forms (or names port 0, an empty host...).
std::optional<PortName> ParsePortName(std::string_view name);

}  // namespace vtx52::pc
