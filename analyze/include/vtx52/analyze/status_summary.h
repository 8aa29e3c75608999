// The records of the status analysis: StatusSummary (48 bytes, the caller's) and MessageEntry
// (40 bytes, in the arrays of the message table and of each result), with typed accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vtx52/bytes.h"

namespace vtx52::analyze {

inline constexpr std::size_t kSummarySize = 48;
inline constexpr std::size_t kEntrySize = 40;
inline constexpr std::size_t kInkImages = 5;
// Offsets 14..24: the five ink images and one more field that a communication state also sets.
inline constexpr std::size_t kImageFields = 6;

// State codes, and the picture numbers of the summary.
inline constexpr std::uint16_t kStateNormal = 113;
inline constexpr std::uint16_t kStateError = 114;
inline constexpr std::uint16_t kStateWarning = 116;
inline constexpr std::uint16_t kStateHeld = 156;
inline constexpr std::int16_t kNoInkImage = -1;
// The ink picture shown while the printer cannot be reached.
inline constexpr std::int16_t kUnknownInkImage = 111;
// Keys the analysis itself gives: the general fall-back, and a service call found only by its
// category.
inline constexpr std::uint32_t kGeneralKey = 1000;
inline constexpr std::uint32_t kCategoryKey = 2000;

class SummaryView : public RecordView<kSummarySize> {
 public:
  using RecordView::RecordView;
  std::uint16_t pie(int i) const { return u16(2 * static_cast<std::size_t>(i)); }  // values 1-3
  void set_pie(int i, std::uint16_t v) const { set_u16(2 * static_cast<std::size_t>(i), v); }
  std::uint32_t pie4() const { return u32(8); }
  void set_pie4(std::uint32_t v) const { set_u32(8, v); }
  std::uint16_t state() const { return u16(12); }
  void set_state(std::uint16_t v) const { set_u16(12, v); }
  std::int16_t image(std::size_t i) const { return static_cast<std::int16_t>(u16(14 + 2 * i)); }
  void set_image(std::size_t i, std::int16_t v) const {
    set_u16(14 + 2 * i, static_cast<std::uint16_t>(v));
  }
  std::uint32_t entry_count() const { return u32(28); }
  void set_entry_count(std::uint32_t v) const { set_u32(28, v); }
  const std::uint8_t* entries() const;
  void set_entries(const std::uint8_t* p) const;
  std::uint8_t speed_flag() const { return u8(40); }
  std::uint8_t speed() const { return u8(41); }
  void set_speed(std::uint8_t flag, std::uint8_t value) const {
    set_u8(40, flag);
    set_u8(41, value);
  }
  std::uint16_t progress2() const { return u16(42); }  // PRG value byte 2
  std::uint16_t progress1() const { return u16(44); }  // PRG value byte 1
  void set_progress(std::uint8_t first, std::uint8_t second) const {
    set_u16(42, second);
    set_u16(44, first);
  }
};

class EntryView : public RecordView<kEntrySize> {
 public:
  using RecordView::RecordView;
  std::uint32_t key() const { return u32(0); }
  void set_key(std::uint32_t v) const { set_u32(0, v); }
  std::uint16_t first_number() const { return u16(4); }  // the picture beside the message
  std::uint16_t second_number() const { return u16(6); }
  void set_numbers(std::uint16_t first, std::uint16_t second) const {
    set_u16(4, first);
    set_u16(6, second);
  }
  const char16_t* text1() const { return Text(8); }
  const char16_t* text2() const { return Text(24); }
  void set_texts(const char16_t* first, const char16_t* second) const;
  std::uint16_t code() const { return u16(16); }
  void set_code(std::uint16_t v) const { set_u16(16, v); }
  std::uint16_t text_number() const { return u16(32); }

  // The texts as UTF-8 (empty when not loaded).
  std::string Text1Utf8() const;
  std::string Text2Utf8() const;

 private:
  const char16_t* Text(std::size_t off) const;
};

}  // namespace vtx52::analyze
