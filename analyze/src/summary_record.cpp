// The pointer fields of the summary and entry records, and the entries' texts as UTF-8.
#include <string>

#include "vtx52/analyze/status_summary.h"
#include "vtx52/utf16.h"

namespace vtx52::analyze {
namespace {

std::uintptr_t LoadAddress(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::uintptr_t>(v);
}

void StoreAddress(std::uint8_t* p, const void* address) {
  auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The texts are zero-terminated UTF-16LE, as the device information file holds them.
std::string ToUtf8(const char16_t* text) {
  if (!text) return {};
  const std::size_t units = std::char_traits<char16_t>::length(text);
  return Utf16LeToUtf8({reinterpret_cast<const std::uint8_t*>(text), 2 * units});
}

}  // namespace

const std::uint8_t* SummaryView::entries() const {
  return reinterpret_cast<const std::uint8_t*>(LoadAddress(bytes(32, 8).data()));
}
void SummaryView::set_entries(const std::uint8_t* p) const {
  StoreAddress(bytes(32, 8).data(), p);
}

void EntryView::set_texts(const char16_t* first, const char16_t* second) const {
  StoreAddress(bytes(8, 8).data(), first);
  StoreAddress(bytes(24, 8).data(), second);
}
const char16_t* EntryView::Text(std::size_t off) const {
  return reinterpret_cast<const char16_t*>(LoadAddress(bytes(off, 8).data()));
}
std::string EntryView::Text1Utf8() const {
  return ToUtf8(text1());
}
std::string EntryView::Text2Utf8() const {
  return ToUtf8(text2());
}

}  // namespace vtx52::analyze
