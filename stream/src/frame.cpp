// Framing of one command: how many bytes it takes, from its letter and length fields.
#include <cstdio>
#include <optional>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {
namespace {

Frame NeedMore(std::size_t size, std::size_t at, std::string reason) {
  return {FrameStatus::kNeedMore, size, at, std::move(reason)};
}

// A command of `header` bytes and `data` bytes after them.
Frame Sized(Bytes head, std::size_t header, std::size_t data, char letter) {
  const std::size_t size = header + data;
  if (head.size() >= size) return {FrameStatus::kComplete, size, 0, {}};
  return NeedMore(size, 0,
                  std::string("'") + letter + "' command announces " + std::to_string(data) +
                      " data bytes, " + std::to_string(head.size() - header) + " remain");
}

// ESC m, count, then `count` sub-commands of code, big-endian length and data.
Frame FrameSetting(Bytes head) {
  if (head.size() < 4) return NeedMore(0, 0, "'m' command cut before its sub-command count");
  const std::size_t count = LoadLe16(head.data() + 2);
  std::size_t pos = 4;
  std::optional<std::size_t> esc;  // first sub-command that starts with ESC
  for (std::size_t i = 0; i < count; ++i) {
    if (!esc && pos < head.size() && head[pos] == kEsc) esc = i;
    const bool has_length = head.size() - pos >= 4;
    const std::size_t len = has_length ? LoadBe16(head.data() + pos + 2) : 0;
    if (!has_length || head.size() - pos - 4 < len) {
      // Sub-command codes never start with ESC: a count that is too high shows this way. It is
      // still "need more", as a receiver cannot be sure before the stream ends.
      const std::string what = "sub-command " + std::to_string(i + 1) + " of " +
                               std::to_string(count) +
                               (has_length ? " announces " + std::to_string(len) + " data bytes, " +
                                                 std::to_string(head.size() - pos - 4) + " remain"
                                           : " cut before its length");
      const std::string why = esc ? "'m' command declares " + std::to_string(count) +
                                        " sub-commands, but sub-command " +
                                        std::to_string(*esc + 1) + " starts with ESC; "
                                  : "";
      return NeedMore(0, pos, why + what);
    }
    pos += 4 + len;
  }
  return {FrameStatus::kComplete, pos, 0, {}};
}

}  // namespace

Frame FrameCommand(Bytes head) {
  if (head.empty()) return NeedMore(0, 0, "no bytes");
  if (head[0] != kEsc) {
    char text[64];
    std::snprintf(text, sizeof text, "expected ESC (0x1B) to start a command, found 0x%02X",
                  head[0]);
    return {FrameStatus::kBad, 0, 0, text};
  }
  if (head.size() < 2) return NeedMore(0, 0, "command cut after ESC");
  const char letter = static_cast<char>(head[1]);
  if (letter == 0) return {FrameStatus::kBad, 0, 1, "command letter 0"};
  if (letter == 'm') return FrameSetting(head);
  if (letter == 'F') {
    if (head.size() < 8) return NeedMore(0, 0, "'F' command cut inside its length field");
    return Sized(head, 8, LoadLe32(head.data() + 2), letter);
  }
  if (head.size() < 4) {
    return NeedMore(0, 0, std::string("'") + letter + "' command cut inside its length field");
  }
  return Sized(head, 4, LoadLe16(head.data() + 2), letter);
}

}  // namespace vtx52::stream
