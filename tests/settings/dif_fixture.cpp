// Builder of small device information files for the tests.
#include "dif_fixture.h"

#include <cstdlib>
#include <fstream>

#include "vtx52/bytes.h"
#include "vtx52/dif_format.h"

namespace vtx52::testing {
namespace {

// Appends the 4 bytes of v in little-endian order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLe32(b, v);
  out.insert(out.end(), b, b + 4);
}

// A table section: a directory from `base` to the highest id, then the data blocks. Ids without
// data point at one empty block.
std::vector<std::uint8_t> TableSection(
    std::uint32_t base, const std::map<std::uint32_t, std::vector<std::uint8_t>>& blocks) {
  // An empty map gives an empty section with no directory at all.
  if (blocks.empty()) return {};
  // One directory entry covers each id from base to the highest id. For example, ids 1002, 1004
  // and 1006 with base 1000 give 7 entries.
  const std::uint32_t entries = blocks.rbegin()->first - base + 1;
  // Each entry is 12 bytes: two zero words and an offset from the start of the section. The shared
  // empty block sits right after the directory, at 7 * 12 = 84 in that example.
  const std::uint32_t empty_at = entries * 12;
  std::vector<std::uint8_t> data(12, 0);  // the empty block
  std::map<std::uint32_t, std::uint32_t> offsets;
  for (const auto& [id, block] : blocks) {
    // Data blocks follow the 12-byte empty block in id order, so the first one starts at empty_at
    // + 12.
    offsets[id] = empty_at + static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), block.begin(), block.end());
  }
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < entries; ++i) {
    Put32(out, 0);
    Put32(out, 0);
    const auto it = offsets.find(base + i);
    // Ids inside the range without their own block (1000, 1001, 1003 and 1005 in the example)
    // point at the empty block.
    Put32(out, it == offsets.end() ? empty_at : it->second);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

template <std::size_t N>
std::vector<std::uint8_t> RecordSection(const std::vector<std::array<std::uint8_t, N>>& records) {
  std::vector<std::uint8_t> out;
  const auto count = static_cast<std::uint32_t>(records.size());
  Put32(out, count);
  for (std::uint32_t i = 0; i < count; ++i)
    Put32(out, 4 + 4 * count + i * static_cast<std::uint32_t>(N));
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace

PaperBytes MakePaper(const PaperFields& s) {
  PaperBytes bytes{};
  const PaperView p(bytes.data());
  p.set_key(s.key);
  p.set_kind(s.kind);
  p.set_name(s.name);
  p.set_width(s.width);
  p.set_length(s.length);
  p.set_top(s.top);
  p.set_bottom(s.bottom);
  p.set_left(s.left);
  p.set_right(s.right);
  p.set_gap(s.gap);
  p.set_left_gap(s.left_gap);
  p.set_right_gap(s.right_gap);
  p.set_flags(s.flags);
  // The printable sizes are derived from the margins. For the standard label, width 1000 - 27 - 27
  // = 946 and length 1500 - 15 - 15 = 1470.
  p.set_printable_width(s.width - s.left - s.right);
  p.set_printable_length(s.length - s.top - s.bottom);
  return bytes;
}

MediaBytes MakeMedia(std::uint32_t key, const std::string& name, std::uint32_t media_class) {
  MediaBytes bytes{};
  const MediaView m(bytes.data());
  m.set_key(key);
  m.set_name(name);
  m.set_media_class(media_class);
  // Ink slots 0 to 3 get duties 80 to 83 (single) and 60 to 63 (mixed).
  for (int ink = 0; ink < 4; ++ink) {
    m.set_single_duty(ink, 80 + static_cast<std::uint32_t>(ink));
    m.set_mixed_duty(ink, 60 + static_cast<std::uint32_t>(ink));
  }
  return bytes;
}

void DifFixture::SetScalar(std::uint32_t id, std::uint32_t value) {
  std::vector<std::uint8_t> e;
  Put32(e, value);
  // A scalar is stored as one element of size 4.
  values[id] = {4, e};
}

void DifFixture::SetPairs(std::uint32_t id,
                          const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
  std::vector<std::uint8_t> e;
  for (const auto& [x, y] : pairs) {
    Put32(e, static_cast<std::uint32_t>(x));
    Put32(e, static_cast<std::uint32_t>(y));
  }
  // Each pair is stored as x then y, in an element of size 8. An empty list gives zero elements.
  values[id] = {8, e};
}

std::vector<std::uint8_t> DifFixture::Build() const {
  std::map<std::uint32_t, std::vector<std::uint8_t>> v1, v2, text;
  for (const auto& [id, v] : values) {
    std::vector<std::uint8_t> block;
    // A value block starts with its element count (bytes divided by element size), the element
    // size and a zero word, followed by the elements.
    Put32(block, static_cast<std::uint32_t>(v.elements.size() / v.element_size));
    Put32(block, v.element_size);
    Put32(block, 0);
    block.insert(block.end(), v.elements.begin(), v.elements.end());
    (id < 2000 ? v1 : v2)[id] = block;
  }
  for (const auto& [id, t] : texts) {
    auto units = Utf8ToUtf16Le(t);
    // Two zero bytes end the UTF-16LE text. The block records a count of 1 and the byte length
    // including that terminator, so "Default settings" gives 34.
    units.push_back(0);
    units.push_back(0);
    std::vector<std::uint8_t> block;
    Put32(block, 1);
    Put32(block, static_cast<std::uint32_t>(units.size()));
    block.insert(block.end(), units.begin(), units.end());
    text[id] = block;
  }
  // The section order is fixed: the two value tables, the papers, the texts, two empty sections,
  // then the media slots.
  const std::vector<std::uint8_t> sections[dif::kSectionCount] = {TableSection(1000, v1),
                                                                  TableSection(2000, v2),
                                                                  RecordSection(papers),
                                                                  TableSection(4000, text),
                                                                  {},
                                                                  {},
                                                                  RecordSection(media_slots)};

  // sizeof counts the final null, so subtracting one keeps the embedded nulls but drops the
  // terminator.
  static constexpr char kId[] = "VTX52\0\0\0Version 2.01";
  constexpr std::size_t kIdLength = sizeof kId - 1;
  // The file is laid out as header, then identification string, then the sections back to back in
  // order.
  std::size_t total = dif::kHeaderSize + kIdLength;
  for (const auto& section : sections) total += section.size();
  std::vector<std::uint8_t> file(total, 0);
  dif::Header header;
  header.idLength = kIdLength;
  header.idOffset = dif::kHeaderSize;
  std::copy(kId, kId + kIdLength, file.begin() + dif::kHeaderSize);
  std::size_t at = dif::kHeaderSize + kIdLength;
  for (std::size_t i = 0; i < dif::kSectionCount; ++i) {
    // Each section is recorded as its size and its absolute offset in the file. An empty section
    // gets size 0 at the current offset.
    header.sections[i] = {static_cast<std::uint32_t>(sections[i].size()),
                          static_cast<std::uint32_t>(at)};
    std::copy(sections[i].begin(), sections[i].end(),
              file.begin() + static_cast<std::ptrdiff_t>(at));
    at += sections[i].size();
  }
  // The header is written last, once every section offset is known.
  dif::WriteHeader(header,
                   std::span<std::uint8_t, dif::kHeaderSize>(file.data(), dif::kHeaderSize));
  return file;
}

DifFixture DifFixture::Standard() {
  DifFixture f;
  f.SetScalar(1002, 1);    // collate
  f.SetScalar(1004, 999);  // maximum copies
  f.SetPairs(1006, {{600, 600}, {1200, 1200}});
  // A distinct value per printer data default, so a value written from the wrong id shows.
  for (std::uint32_t id = 2000; id <= 2029; ++id) f.SetScalar(id, 0x10000 + id);
  f.SetScalar(2013, 0x21);  // button flags without 0x100
  // The stored count 4 matches the four papers below.
  f.SetScalar(2026, 4);     // stored paper count
  f.SetScalar(2030, 1);     // default paper key
  f.papers = {
      MakePaper({1, 2, "Label 100 x 150", 1000, 1500, 15, 15, 27, 27}),
      MakePaper({2, 8, "Die-cut 50 x 80", 500, 800, 0, 0, 0, 0, 30, 30, 30, 0x3800}),
      MakePaper({3, 0, "Continuous 80", 800, 1000, 15, 15, 15, 15, 30, 0, 0, 0x800}),
      MakePaper({256, 2, "User size", 900, 1100, 20, 20, 30, 30}),
  };
  // The middle slot has key 0 and an empty name.
  f.media_slots = {MakeMedia(1, "Matte", 1), MakeMedia(0, "", 0), MakeMedia(5, "Gloss", 2)};
  f.texts[4710] = "Default settings";
  return f;
}

// Writes the built file into dir. It remembers any existing VTX52_DIF_PATH, so the destructor can
// put it back.
ScopedDifFile::ScopedDifFile(const DifFixture& fixture, const std::filesystem::path& dir) {
  const auto path = dir / "fixture.dif";
  const auto bytes = fixture.Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (const char* old = std::getenv("VTX52_DIF_PATH")) {
    had_ = true;
    saved_ = old;
  }
  ::setenv("VTX52_DIF_PATH", path.c_str(), 1);
}

// Restores the saved path, or removes the variable when none was set before.
ScopedDifFile::~ScopedDifFile() {
  if (had_)
    ::setenv("VTX52_DIF_PATH", saved_.c_str(), 1);
  else
    ::unsetenv("VTX52_DIF_PATH");
}

}  // namespace vtx52::testing
