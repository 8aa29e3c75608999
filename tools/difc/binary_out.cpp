// Laying out the device information file: header, identification block, seven sections.
#include <algorithm>
#include <cstring>

#include "binary_io.h"
#include "checks.h"
#include "vtx52/bytes.h"
#include "vtx52/dif_format.h"
#include "vtx52/utf16.h"

namespace vtx52::difc {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Grows the buffer first, then writes the value little-endian into the four new bytes at the end.
void PutLe32(Buffer& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  StoreLe32(b.data() + b.size() - 4, v);
}
// Zero-pads to the next multiple of 4: a size of 13 becomes 16, and 16 stays 16.
void Align4(Buffer& b) {
  b.resize((b.size() + 3) / 4 * 4, 0);
}

// A table section: a directory entry per identifier from `base` to the highest one given,
// then the data blocks. Identifiers without data point at one shared empty block.
template <typename Map, typename BlockOf>
Buffer TableSection(const Map& items, std::uint32_t base, BlockOf block) {
  // An empty map gives a zero-length section instead of a directory.
  if (items.empty()) return {};
  // The map is ordered, so rbegin holds the highest identifier, and gaps still get entries:
  // identifiers 1000 and 1004 with base 1000 give 5 entries. Every identifier must be at least
  // base, or the subtraction wraps.
  const std::uint32_t entries = items.rbegin()->first - base + 1;
  Buffer out(std::size_t{entries} * dif::kEntrySize, 0);
  // The shared empty block is 12 zero bytes placed right after the directory, so its offset equals
  // the directory's size.
  const std::uint32_t emptyBlock = static_cast<std::uint32_t>(out.size());
  out.resize(out.size() + 12, 0);
  // Every entry first gets its identifier and points at the empty block. Its size word stays 0
  // from the zero-filled buffer.
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint8_t* entry = out.data() + std::size_t{i} * dif::kEntrySize;
    StoreLe32(entry, base + i);
    StoreLe32(entry + 8, emptyBlock);
  }
  // Each present item overwrites its entry's size with the unpadded block length and its offset
  // with the current end. Align4 then keeps the next block on a 4-byte boundary.
  for (const auto& [id, item] : items) {
    const Buffer data = block(id, item);
    std::uint8_t* entry = out.data() + std::size_t{id - base} * dif::kEntrySize;
    StoreLe32(entry + 4, static_cast<std::uint32_t>(data.size()));
    StoreLe32(entry + 8, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), data.begin(), data.end());
    Align4(out);
  }
  return out;
}

// The layout is count, element size, a zero word, then the elements back to back. The checks
// ensure every element has elementSize bytes.
Buffer ValueBlock(std::uint32_t, const Value& v) {
  Buffer b;
  PutLe32(b, static_cast<std::uint32_t>(v.elements.size()));
  PutLe32(b, v.elementSize);
  PutLe32(b, 0);
  for (const auto& e : v.elements) b.insert(b.end(), e.begin(), e.end());
  return b;
}

// UTF-16 text with its terminator, zero-padded to `n` bytes.
Buffer Utf16(const std::string& text, std::size_t n) {
  Buffer b = Utf8ToUtf16Le(text);
  b.resize(n, 0);
  return b;
}
// The extra 2 bytes are the UTF-16 terminator, so "Hello" needs 10 + 2 = 12 bytes.
std::size_t Utf16Size(const std::string& text) {
  return Utf8ToUtf16Le(text).size() + 2;
}

// Strings take precedence. Otherwise the identifier must be a message, and at() throws if it is
// neither.
Buffer TextBlock(const DeviceData& data, std::uint32_t id) {
  Buffer b;
  if (const auto s = data.strings.find(id); s != data.strings.end()) {
    const std::size_t n = Utf16Size(s->second.text);
    PutLe32(b, 1);
    PutLe32(b, static_cast<std::uint32_t>(n));
    const Buffer t = Utf16(s->second.text, n);
    b.insert(b.end(), t.begin(), t.end());
    return b;
  }
  const Message& m = data.messages.at(id);
  // Both texts are padded to the longer length so that the caption starts n bytes after the text.
  // For text "OK" (6 bytes) and caption "Error" (12 bytes), n is 12 and the block is 8 + 24 + 8 =
  // 40 bytes.
  const std::size_t n = std::max(Utf16Size(m.text), Utf16Size(m.caption));
  PutLe32(b, 2);
  PutLe32(b, static_cast<std::uint32_t>(n));
  for (const auto& t : {Utf16(m.text, n), Utf16(m.caption, n)})
    b.insert(b.end(), t.begin(), t.end());
  PutLe32(b, m.codeA);
  PutLe32(b, m.codeB);
  return b;
}

// Paper and media sections: a count, offset words, then the records back to back.
template <typename Records>
Buffer RecordSection(const Records& records) {
  Buffer out;
  PutLe32(out, static_cast<std::uint32_t>(records.size()));
  // Offsets count from the section start, past the count word and one offset word per record. Two
  // records of size S sit at offsets 12 and 12 + S.
  std::size_t at = 4 + 4 * records.size();
  for (const auto& r : records) {
    PutLe32(out, static_cast<std::uint32_t>(at));
    at += r.bytes.size();
  }
  for (const auto& r : records) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  return out;
}

std::array<Buffer, dif::kSectionCount> Sections(const DeviceData& data) {
  std::map<std::uint32_t, Value> low, high;
  // Identifiers below 2000 go to the 1000 table and the rest to the 2000 table. Templates split
  // the same way at 7000.
  for (const auto& [id, v] : data.values) (id < 2000 ? low : high)[id] = v;
  std::map<std::uint32_t, int> texts, commands, subs;
  // Messages and strings share one identifier set with a placeholder int, so one table holds both.
  // An identifier in both maps becomes a single entry, which CheckTexts reports.
  for (const auto& [id, m] : data.messages) texts[id] = 0;
  for (const auto& [id, s] : data.strings) texts[id] = 0;
  for (const auto& [id, t] : data.templates) (id < 7000 ? commands : subs)[id] = 0;
  auto templateBlock = [&](std::uint32_t id, int) {
    Buffer b;
    PutLe32(b, static_cast<std::uint32_t>(data.templates.at(id).size()));
    b.insert(b.end(), data.templates.at(id).begin(), data.templates.at(id).end());
    return b;
  };
  // Position i in this array becomes header section slot i. CheckReadsBack throws if that order
  // does not match the section indexes the reader uses.
  return {TableSection(low, 1000, ValueBlock),
          TableSection(high, 2000, ValueBlock),
          RecordSection(data.papers),
          TableSection(texts, 4000, [&](std::uint32_t id, int) { return TextBlock(data, id); }),
          TableSection(commands, 6000, templateBlock),
          TableSection(subs, 7000, templateBlock),
          RecordSection(data.media)};
}

}  // namespace

std::vector<std::uint8_t> Compile(const DeviceData& data) {
  // Malformed data throws here, before any layout work is done.
  CheckDeviceData(data);
  static constexpr char kId[] = "VTX52\0\0\0Version 2.01\0\0\0";
  // The header is reserved as zeros and only written once every section's size and offset are
  // known.
  Buffer file(dif::kHeaderSize + sizeof kId, 0);
  dif::Header header;
  header.idOffset = dif::kHeaderSize;
  header.idLength = sizeof kId;  // with the final zero: 24 bytes
  std::memcpy(file.data() + dif::kHeaderSize, kId, sizeof kId);
  const auto sections = Sections(data);
  for (std::size_t i = 0; i < dif::kSectionCount; ++i) {
    // Each section starts on a 4-byte boundary, and its offset is taken after the padding.
    Align4(file);
    header.sections[i] = {static_cast<std::uint32_t>(sections[i].size()),
                          static_cast<std::uint32_t>(file.size())};
    file.insert(file.end(), sections[i].begin(), sections[i].end());
  }
  dif::WriteHeader(header,
                   std::span<std::uint8_t, dif::kHeaderSize>(file.data(), dif::kHeaderSize));
  // Reads the finished bytes back and throws unless they give the same data.
  CheckReadsBack(data, file);
  return file;
}

}  // namespace vtx52::difc
