// The status session of the virtual printer's TCP port, shared by the port library (client)
// and the printer (server). docs/printer-protocol.md describes it for people.
//
// A connection whose first byte is ESC carries a print job up to its end. A connection whose
// first byte is an upper-case letter is a status session: requests are text lines
//   STATUS | DEVICEID | RESET <code> | WRITE <length>  (then <length> raw bytes)
// each answered by "OK <length>\n" or "ERR <length>\n" and that many bytes of body.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtx52::pc {

inline constexpr char kVerbStatus[] = "STATUS";
inline constexpr char kVerbDeviceId[] = "DEVICEID";
inline constexpr char kVerbReset[] = "RESET";
inline constexpr char kVerbWrite[] = "WRITE";

inline constexpr std::size_t kMaxLine = 64;         // request and reply header lines
inline constexpr std::size_t kMaxBody = 64 * 1024;  // reply bodies and WRITE payloads
inline constexpr std::uint32_t kProtocolVersion = 1;

// "OK 123" or "ERR 5" (without the newline) → the body length, with ok telling which.
struct ReplyHeader {
  bool ok = false;
  std::size_t length = 0;
};

inline std::optional<std::size_t> ParseLength(std::string_view text) {
  std::size_t value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

inline std::optional<ReplyHeader> ParseReplyHeader(std::string_view line) {
  ReplyHeader h;
  if (line.starts_with("OK ")) {
    h.ok = true;
    line.remove_prefix(3);
  } else if (line.starts_with("ERR ")) {
    line.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  auto n = ParseLength(line);
  if (!n || *n > kMaxBody) return std::nullopt;
  h.length = *n;
  return h;
}

inline std::string ReplyHeaderLine(bool ok, std::size_t length) {
  return std::string(ok ? "OK " : "ERR ") + std::to_string(length) + "\n";
}

}  // namespace vtx52::pc
