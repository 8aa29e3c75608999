// The exported calls of the port communication library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "port_name.h"
#include "status_session.h"
#include "usb_session.h"
#include "vtx52/export.h"
#include "vtx52/port_protocol.h"
#include "vtx52/portlib.h"

// Holds at most one session: a socket port gets `session`, a USB port gets `usb` (through
// OpenUsbPort), and a file port gets neither. The exports use that absence to tell a file port
// apart.
struct KwpPort {
  vtx52::pc::PortName name;
  std::int32_t mode = 1;
  std::unique_ptr<vtx52::pc::StatusSession> session;  // socket ports only
  std::unique_ptr<vtx52::pc::UsbSession> usb;         // USB printer ports only
};

namespace {

using vtx52::pc::PortName;
using vtx52::pc::SessionReply;

// True when the port has a printer that answers requests (a socket or USB port).
bool HasSession(const KwpPort* p) {
  // A null handle counts as having no session, so every export that checks this first also rejects
  // a null port.
  return p && (p->session || p->usb);
}

// Precondition: HasSession(p) is true. Socket ports go to the TCP session; any other port with a
// session is a USB port.
SessionReply Request(KwpPort* p, const std::string& line,
                     std::span<const std::uint8_t> payload = {}) {
  return p->session ? p->session->Request(line, payload) : p->usb->Request(line, payload);
}

// Runs an export body so that no exception (allocation failure) reaches the caller.
template <typename F>
std::int32_t Guard(std::int32_t on_exception, F body) {
  // Any exception turns into `on_exception`. KWPReadPort passes -1, so a failed allocation there
  // looks like a broken connection; the other exports pass 0.
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

// "KEY:value;" of a device ID; empty when the key is absent.
std::string_view DeviceIdField(std::string_view id, std::string_view key) {
  // Walks the ';'-separated items. The last item needs no trailing ';' because `end` is clamped to
  // the text size. Example: "MFG:X;INKW:1" with key "INKW" gives "1". An item such as "INKWX:1"
  // does not match, because the character after the key must be ':'.
  std::size_t pos = 0;
  while (pos < id.size()) {
    const std::size_t end = std::min(id.find(';', pos), id.size());
    const std::string_view item = id.substr(pos, end - pos);
    if (item.size() > key.size() && item.starts_with(key) && item[key.size()] == ':') {
      return item.substr(key.size() + 1);
    }
    pos = end + 1;
  }
  return {};
}

void FillInfo(const KwpPort* p, std::string_view id, std::uint64_t* info) {
  // Only socket and USB ports reach this (it needs a session), so the port kind is never the file
  // kind. Every word not set below stays 0.
  std::fill(info, info + kKwpInfoWords, 0);
  info[kKwpInfoIdLength] = id.size();
  info[kKwpInfoPortKind] = p->session ? kKwpPortSocket : kKwpPortUsb;
  info[kKwpInfoProtocol] = vtx52::pc::kProtocolVersion;
  info[kKwpInfoTcpPort] = p->session ? p->session->port() : 0;
  info[kKwpInfoInkWarnings] = DeviceIdField(id, "INKW") == "1" ? 1 : 0;
}

}  // namespace

VTX52_EXPORT std::int32_t KWPOpenPort(const char* printer_name, const char* port_name,
                                      std::int32_t mode, std::int32_t /*flags*/, KwpHandle* port) {
  (void)printer_name;  // the port name alone says where the printer is
  return Guard(0, [&]() -> std::int32_t {
    // The handle is cleared only after the arguments pass, so a call with bad arguments leaves
    // `*port` untouched.
    if (!port || !port_name || (mode != 1 && mode != 2)) return 0;
    *port = nullptr;
    auto name = vtx52::pc::ParsePortName(port_name);
    if (!name) return 0;
    if (name->kind == PortName::Kind::kUsb) {
      // The path is copied into the opener. The opener is kept by the USB session and runs on
      // every later request, long after `name` is gone.
      const std::string path = name->path;
      return vtx52::pc::OpenUsbPort(
          [path](std::string* error) { return vtx52::platform::OpenUsbPrinterDevice(path, error); },
          mode, port);
    }
    auto p = std::make_unique<KwpPort>();
    p->name = *name;
    p->mode = mode;
    if (name->kind == PortName::Kind::kSocket) {
      p->session = std::make_unique<vtx52::pc::StatusSession>(name->host, name->port);
      // Returning here destroys `p`, so a printer that cannot be reached leaves no handle behind.
      if (!p->session->Connect()) return -1;
    }
    *port = p.release();
    return 1;
  });
}

VTX52_EXPORT std::int32_t KWPReadPort(KwpHandle port, std::uint8_t* buffer, std::uint32_t size,
                                      std::uint32_t* count) {
  return Guard(-1, [&]() -> std::int32_t {
    // `*count` is zeroed before the checks, so it reads 0 on every path except success.
    if (count) *count = 0;
    if (!port || !buffer || !count) return 0;
    if (!HasSession(port)) return 0;  // a file port has no status to read
    const SessionReply r = Request(port, vtx52::pc::kVerbStatus);
    if (r.kind == SessionReply::Kind::kBroken) return -1;
    if (r.kind == SessionReply::Kind::kRefused) return 0;
    // Whatever does not fit is dropped. For example, a 6000-byte status with size 5120 copies 5120
    // bytes and still returns 1.
    const std::size_t n = std::min<std::size_t>(r.body.size(), size);
    if (n) std::memcpy(buffer, r.body.data(), n);
    *count = static_cast<std::uint32_t>(n);
    return 1;
  });
}

VTX52_EXPORT std::int32_t KWPWritePort(KwpHandle port, const std::uint8_t* bytes,
                                       std::uint32_t length, std::uint32_t* written) {
  return Guard(0, [&]() -> std::int32_t {
    if (written) *written = 0;
    // A null `bytes` is allowed only with length 0. That case skips the loop and succeeds without
    // sending anything.
    if (!port || !written || (!bytes && length)) return 0;
    if (!HasSession(port)) return 0;  // nothing but print data goes into a print file
    std::uint32_t done = 0;
    while (done < length) {
      // Payloads are split into WRITE requests of at most kMaxBody bytes. For example, 150000
      // bytes go out as 65536, 65536 and 18864.
      const std::uint32_t chunk =
          std::min<std::uint32_t>(length - done, static_cast<std::uint32_t>(vtx52::pc::kMaxBody));
      const std::string line = std::string(vtx52::pc::kVerbWrite) + " " + std::to_string(chunk);
      const SessionReply r = Request(port, line, {bytes + done, chunk});
      if (r.kind != SessionReply::Kind::kOk) return 0;
      done += chunk;
      *written = done;
    }
    return 1;
  });
}

VTX52_EXPORT std::int32_t KWPResetPort(KwpHandle port, std::int32_t code) {
  return Guard(0, [&]() -> std::int32_t {
    if (!port) return 0;
    // A file port has nothing to reset, so it succeeds without any request. Socket and USB ports
    // send "RESET <code>".
    if (!HasSession(port)) return 1;
    const std::string line = std::string(vtx52::pc::kVerbReset) + " " + std::to_string(code);
    return Request(port, line).kind == SessionReply::Kind::kOk ? 1 : 0;
  });
}

VTX52_EXPORT std::int32_t KWPGetDeviceID(KwpHandle port, char* buffer, std::uint32_t size,
                                         std::uint64_t* info) {
  return Guard(0, [&]() -> std::int32_t {
    // This also rejects a null handle and a file port.
    if (!HasSession(port)) return 0;
    std::string text;
    if (port->usb) {
      // A USB printer gives its ID through the class request, not the status session.
      auto id = port->usb->DeviceId();
      if (!id) return 0;
      text = std::move(*id);
    } else {
      const SessionReply r = Request(port, vtx52::pc::kVerbDeviceId);
      if (r.kind != SessionReply::Kind::kOk) return 0;
      text.assign(r.body.begin(), r.body.end());
    }
    const std::string_view id = text;
    // A text containing a zero byte could not be handed back as a zero-terminated string, so it is
    // refused.
    if (id.find('\0') != std::string_view::npos) return 0;
    const std::size_t needed = id.size() + 1;
    // Size query: an ID of 20 characters returns 21. The text is read again on the next call.
    if (!buffer) return static_cast<std::int32_t>(needed);
    if (size < needed) return 0;
    std::memcpy(buffer, id.data(), id.size());
    buffer[id.size()] = '\0';
    // The information block is filled only when the text was copied.
    if (info) FillInfo(port, id, info);
    return 1;
  });
}

namespace vtx52::pc {

std::int32_t OpenUsbPort(platform::UsbDeviceOpener open_device, std::int32_t mode,
                         KwpHandle* port) {
  return Guard(0, [&]() -> std::int32_t {
    // Same argument rules as KWPOpenPort. It serves KWPOpenPort for usb: ports and any caller that
    // supplies its own opener.
    if (!port || (mode != 1 && mode != 2)) return 0;
    *port = nullptr;
    auto p = std::make_unique<KwpPort>();
    p->name.kind = PortName::Kind::kUsb;
    p->mode = mode;
    p->usb = std::make_unique<UsbSession>(std::move(open_device));
    // The device is only test-opened here. Each request opens it again.
    if (!p->usb->Reachable()) return -1;
    *port = p.release();
    return 1;
  });
}

}  // namespace vtx52::pc

VTX52_EXPORT std::int32_t KWPClosePort(KwpHandle* port) {
  // Deleting the port destroys its session, which closes any open TCP connection.
  if (!port || !*port) return 0;
  delete *port;
  *port = nullptr;
  return 1;
}
