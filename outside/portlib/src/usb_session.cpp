// Status requests and the device ID over a USB printer class device.
#include "usb_session.h"

#include <algorithm>
#include <chrono>

#include "socket_io.h"
#include "vtx52/port_protocol.h"

namespace vtx52::pc {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative: a passed deadline gives 0.
Millis Left(Clock::time_point deadline) {
  return std::max(Millis(0), std::chrono::duration_cast<Millis>(deadline - Clock::now()));
}

bool WriteAll(platform::UsbPrinterDevice& device, std::span<const std::uint8_t> bytes,
              Clock::time_point deadline) {
  while (!bytes.empty()) {
    // All writes of one exchange share a single deadline.
    if (Left(deadline).count() == 0) return false;
    const std::size_t n = device.Write(bytes, Left(deadline));
    // A write that moves nothing, or reports more than it was given, ends the exchange.
    if (n == 0 || n > bytes.size()) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

// Reads what the printer sends back into a buffer, as much as each read brings.
class Reader {
 public:
  Reader(platform::UsbPrinterDevice& device, Clock::time_point deadline)
      : device_(device), deadline_(deadline) {}

  // Reads may bring more than the header line. Bytes past the '\n' stay in `buffer_` for Exact.
  std::optional<std::string> Line(std::size_t max_length) {
    for (;;) {
      const auto end = std::find(buffer_.begin(), buffer_.end(), '\n');
      if (end != buffer_.end()) {
        std::string line(buffer_.begin(), end);
        buffer_.erase(buffer_.begin(), end + 1);
        if (line.size() > max_length) return std::nullopt;
        return line;
      }
      // Buffered bytes beyond max_length with no newline among them end the search rather than
      // reading on.
      if (buffer_.size() > max_length || !Fill()) return std::nullopt;
    }
  }

  bool Exact(std::span<std::uint8_t> out) {
    while (buffer_.size() < out.size())
      if (!Fill()) return false;
    std::copy_n(buffer_.begin(), out.size(), out.begin());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(out.size()));
    return true;
  }

 private:
  bool Fill() {
    std::uint8_t chunk[4096];
    while (Left(deadline_).count() > 0) {
      const auto n = device_.Read(chunk, Left(deadline_));
      // A failed read or an impossible count ends the exchange. Reads that bring 0 bytes are
      // retried until the deadline.
      if (!n || *n > sizeof chunk) return false;
      if (*n > 0) {
        buffer_.insert(buffer_.end(), chunk, chunk + *n);
        return true;
      }
    }
    return false;
  }
  platform::UsbPrinterDevice& device_;
  Clock::time_point deadline_;
  std::vector<char> buffer_;
};

}  // namespace

bool UsbSession::Reachable() {
  // Opens the device and lets it go at once. The device is not held between requests.
  return open_device_(nullptr) != nullptr;
}

SessionReply UsbSession::Request(const std::string& line, std::span<const std::uint8_t> payload) {
  SessionReply reply;
  // The device is opened afresh for each exchange, and one deadline from here covers writing the
  // request and reading the whole reply.
  auto device = open_device_(nullptr);
  if (!device) return reply;
  const auto deadline = Clock::now() + OperationTimeout();
  const std::string head = line + "\n";
  if (!WriteAll(*device, {reinterpret_cast<const std::uint8_t*>(head.data()), head.size()},
                deadline) ||
      !WriteAll(*device, payload, deadline))
    return reply;
  Reader reader(*device, deadline);
  const auto header_line = reader.Line(kMaxLine);
  const auto header = header_line ? ParseReplyHeader(*header_line) : std::nullopt;
  if (!header) return reply;
  reply.body.resize(header->length);
  // A short body clears what was read and leaves the kind kBroken.
  if (!reader.Exact(reply.body)) {
    reply.body.clear();
    return reply;
  }
  reply.kind = header->ok ? SessionReply::Kind::kOk : SessionReply::Kind::kRefused;
  return reply;
}

std::optional<std::string> UsbSession::DeviceId() {
  // The device ID comes from the device's own reply to the class request, not from a status
  // request line.
  auto device = open_device_(nullptr);
  if (!device) return std::nullopt;
  const auto reply = device->DeviceIdReply();
  if (!reply) return std::nullopt;
  return platform::DecodeDeviceIdReply(*reply, nullptr);
}

}  // namespace vtx52::pc
