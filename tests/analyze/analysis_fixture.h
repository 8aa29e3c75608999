// Analysing replies through the exports of libvtx52an with the real status tables of
// libvtx52rs and the real device information, and reading the summary back as plain values.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "status_text.h"
#include "vtx52/analyze/analysis_api.h"
#include "vtx52/analyze/status_summary.h"

namespace vtx52::analyze::testing {

struct Entry {
  std::uint32_t key = 0;
  std::uint16_t picture = 0;
  std::uint16_t code = 0;
  std::string text;
};

struct Result {
  std::int32_t returned = 0;
  std::uint16_t state = 0;
  std::array<std::int16_t, kImageFields> images{};
  std::vector<Entry> entries;
  std::uint8_t speed_flag = 0, speed = 0;
  std::uint16_t progress1 = 0, progress2 = 0;
  std::vector<std::uint32_t> keys() const {
    std::vector<std::uint32_t> out;
    for (const auto& e : entries) out.push_back(e.key);
    return out;
  }
};

// The string resource library, loaded once for the whole test program.
inline void* StatusTables() {
  static void* module = dlopen(VTX52_BIN_DIR "/libvtx52rs.so", RTLD_NOW | RTLD_LOCAL);
  return module;
}

inline Result Read(std::int32_t returned, const std::array<std::uint8_t, kSummarySize>& bytes) {
  auto copy = bytes;
  const SummaryView s(copy.data());
  Result r;
  r.returned = returned;
  r.state = s.state();
  for (std::size_t i = 0; i < kImageFields; ++i) r.images[i] = s.image(i);
  const std::uint8_t* entries = s.entries();
  for (std::uint32_t i = 0; i < s.entry_count() && entries; ++i) {
    // The result array belongs to the library; the view only reads it.
    const EntryView e(const_cast<std::uint8_t*>(entries + i * kEntrySize));
    r.entries.push_back({e.key(), e.first_number(), e.code(), e.Text1Utf8()});
  }
  r.speed_flag = s.speed_flag();
  r.speed = s.speed();
  r.progress1 = s.progress1();
  r.progress2 = s.progress2();
  return r;
}

inline Result AnalyzeText(const std::vector<std::uint8_t>& text) {
  std::array<std::uint8_t, kSummarySize> summary{};
  const auto rc = GetCommandData(StatusTables(), kAnalyzeReply, text.data(),
                                 static_cast<std::uint32_t>(text.size()), summary.data());
  return Read(rc, summary);
}

inline Result Analyze(const printer::StatusFields& fields) {
  return AnalyzeText(printer::BuildStatusText(fields));
}

inline Result Communication(std::uint32_t state) {
  std::array<std::uint8_t, kSummarySize> summary{};
  const std::array<std::uint8_t, 4> data{
      static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(state >> 8),
      static_cast<std::uint8_t>(state >> 16), static_cast<std::uint8_t>(state >> 24)};
  const auto rc =
      GetCommandData(StatusTables(), kAnalyzeCommunication, data.data(), 4, summary.data());
  return Read(rc, summary);
}

// An idle printer with full inks: the base of the cases.
inline printer::StatusFields Idle() {
  printer::StatusFields f;
  f.ink = {100, 100, 100, 100, 0};
  return f;
}

}  // namespace vtx52::analyze::testing
