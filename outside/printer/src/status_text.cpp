// The tagged status reply text of the virtual printer, built from plain fields.
#include "status_text.h"

#include <string_view>

namespace vtx52::printer {
namespace {

// Appends tags and integers to a byte vector. Le16 and Le32 write the low byte first, Be16 and
// Be32 the high byte first; for example, Be16(0x0102) gives 01 02 and Le16 gives 02 01.
class TextWriter {
 public:
  void Tag(std::string_view tag) { out_.insert(out_.end(), tag.begin(), tag.end()); }
  void U8(std::uint8_t v) { out_.push_back(v); }
  void Le16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void Le32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Be16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v >> 8));
    U8(static_cast<std::uint8_t>(v));
  }
  void Be32(std::uint32_t v) {
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void List(std::string_view tag, const std::vector<std::uint16_t>& entries) {
    Tag(tag);
    // An empty list still writes one zero entry, so the field always has at least two value bytes.
    if (entries.empty()) Be16(0);
    for (auto e : entries) Be16(e);
  }
  template <typename C>
  void Bytes(const C& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  // Moves the buffer out, leaving the writer empty.
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Called only when `reduced_code` is set; DOC then carries just that single code.
std::vector<std::uint8_t> Reduced(const StatusFields& f) {
  TextWriter w;
  w.Tag("DJS:");
  w.U8(f.job_state);
  w.Tag("DBS:");
  w.U8(f.device_state);
  w.List("DOC:", {*f.reduced_code});
  w.List("DSC:", f.service_calls);
  return w.Take();
}

}  // namespace

std::vector<std::uint8_t> BuildStatusText(const StatusFields& f) {
  if (f.reduced_code) return Reduced(f);
  TextWriter w;
  w.Tag("DJS:");
  w.U8(f.job_state);
  w.Tag("PIE:");
  for (auto v : f.pie) w.Le16(v);
  // A zero byte separates the three PIE words from `pie4`.
  w.U8(0);
  w.Le32(f.pie4);
  w.Tag("DBS:");
  w.U8(f.device_state);
  w.List("DWS:", f.warnings);
  w.List("DOC:", f.operator_calls);
  w.List("DSC:", f.service_calls);
  w.Tag("REX:");
  w.Bytes(f.rex);
  w.Tag("INK:");
  // The count byte comes from a fixed five-element array, so it is always 5.
  w.U8(static_cast<std::uint8_t>(f.ink.size()));
  w.Bytes(f.ink);
  w.Tag("SPD:");
  w.U8(f.speed);
  w.Tag("UTL:");
  w.Be32(f.utl_mask);
  // The values are written as given; their number is not checked against the bits set in the mask.
  w.Bytes(f.utl_values);
  for (const auto& r : f.records) {
    w.Tag("DAT:");
    // Each record is written as 'r', its number, a big-endian 16-bit length, then its data.
    w.U8('r');
    w.U8(r.number);
    w.Be16(static_cast<std::uint16_t>(r.data.size()));
    w.Bytes(r.data);
  }
  if (f.end) {
    w.Tag("END:");
    w.Bytes(*f.end);
  }
  if (f.progress) {
    w.Tag("PRG:");
    w.Bytes(*f.progress);
  }
  return w.Take();
}

}  // namespace vtx52::printer
