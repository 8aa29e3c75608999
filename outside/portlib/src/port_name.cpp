// Parsing of the port names the library serves: socket://HOST:PORT, usb: and file ports.
#include "port_name.h"

#include <algorithm>
#include <cctype>

#include "vtx52/platform/usb_printer.h"
#include "vtx52/port_protocol.h"

namespace vtx52::pc {
namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

std::optional<PortName> ParseSocket(std::string_view rest) {
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // The last ':' splits host from port, so "[::1]:9100" gives host "[::1]", which is then
  // unbracketed to "::1".
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);  // [::1]:9100
  }
  if (host.empty() || host.size() > 253) return std::nullopt;
  // ParseLength accepts only digits, at most nine of them. Port 0 and ports above 65535 are
  // rejected afterwards.
  const auto number = ParseLength(rest.substr(colon + 1));
  if (!number || *number == 0 || *number > 65535) return std::nullopt;
  PortName p;
  p.kind = PortName::Kind::kSocket;
  p.host = std::string(host);
  p.port = static_cast<std::uint16_t>(*number);
  return p;
}

}  // namespace

std::optional<PortName> ParsePortName(std::string_view name) {
  if (StartsWithNoCase(name, "socket://")) return ParseSocket(name.substr(9));
  if (StartsWithNoCase(name, "usb:")) {
    const auto path = name.substr(4);
    if (path.size() < 2 || path.front() != '/' || path[1] == '/') return std::nullopt;
    return PortName{PortName::Kind::kUsb, std::string(path), {}, 0};
  }
  if (StartsWithNoCase(name, "file:")) {
    PortName p{PortName::Kind::kFile, std::string(name.substr(5)), {}, 0};
    // An empty path ("file:" or "FILE:") stays a file port. Otherwise a path naming a USB printer
    // class device becomes a USB port.
    if (!p.path.empty() && platform::IsUsbPrinterClassDevice(p.path)) p.kind = PortName::Kind::kUsb;
    return p;
  }
  return std::nullopt;
}

}  // namespace vtx52::pc
