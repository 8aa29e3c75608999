// Reading the fields of a status reply text for vtx52 status, never past the bytes received.
#include <algorithm>
#include <array>
#include <string_view>

#include "cmd_status_words.h"

namespace vtx52::cli::status_cmd {
namespace {

constexpr std::array<std::string_view, 13> kTags = {
    "DJS:", "PIE:", "DBS:", "DWS:", "DOC:", "DSC:", "REX:",
    "INK:", "SPD:", "UTL:", "DAT:", "END:", "PRG:"};

class Reply {
 public:
  explicit Reply(std::span<const std::uint8_t> text)
      : text_(reinterpret_cast<const char*>(text.data()), text.size()) {}

  // The value bytes of the tag's first occurrence, up to the next known tag or the end.
  std::optional<std::string_view> Values(std::string_view tag) const {
    const auto at = text_.find(tag);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + tag.size();
    std::size_t end = text_.size();
    for (auto other : kTags)
      if (auto next = text_.find(other, start); next != std::string_view::npos)
        end = std::min(end, next);
    return text_.substr(start, end - start);
  }
  // Value byte n (from 1) of the tag, when it was received.
  std::optional<int> Byte(std::string_view tag, std::size_t n) const {
    const auto v = Values(tag);
    if (!v || n == 0 || n > v->size()) return std::nullopt;
    return static_cast<unsigned char>((*v)[n - 1]);
  }
  std::optional<int> Le16(std::string_view tag, std::size_t n) const {
    const auto lo = Byte(tag, n), hi = Byte(tag, n + 1);
    if (!lo || !hi) return std::nullopt;
    return *lo | (*hi << 8);
  }
  std::vector<std::uint16_t> List(std::string_view tag) const {
    std::vector<std::uint16_t> entries;
    const auto v = Values(tag);
    if (!v) return entries;
    for (std::size_t i = 0; i + 1 < v->size(); i += 2)
      entries.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>((*v)[i]) << 8) |
                                                   static_cast<unsigned char>((*v)[i + 1])));
    return entries;
  }

 private:
  std::string_view text_;
};

}  // namespace

PrinterState DecodeState(std::span<const std::uint8_t> text) {
  const Reply r(text);
  PrinterState s;
  s.job_state = r.Byte("DJS:", 1);
  s.device_state = r.Byte("DBS:", 1);
  s.job_number = r.Le16("PIE:", 1);
  s.pages_printed = r.Le16("PIE:", 3);
  s.pages = r.Le16("PIE:", 5);
  if (const auto count = r.Byte("INK:", 1)) {
    for (int i = 0; i < *count; ++i) {
      const auto level = r.Byte("INK:", static_cast<std::size_t>(2 + i));
      if (!level) break;
      s.inks.push_back({InkName(static_cast<std::size_t>(i)),
                        *level <= 100 ? std::optional<int>(*level) : std::nullopt});
    }
  }
  s.progress_percent = r.Byte("PRG:", 1);
  s.seconds_left = r.Byte("PRG:", 2);
  if (const auto end = r.Byte("END:", 3)) s.last_operation_ok = *end == 0x81;
  NameState(s, r.List("DWS:"), r.List("DOC:"), r.List("DSC:"));
  return s;
}

}  // namespace vtx52::cli::status_cmd
