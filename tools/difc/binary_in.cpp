// Reading any device information file back into the model, refusing what is not well formed.
#include <cstring>

#include "binary_io.h"
#include "vtx52/bytes.h"
#include "vtx52/dif_format.h"
#include "vtx52/utf16.h"

namespace vtx52::difc {
namespace {

using dif::Bytes;

// Indexed by the same section number that SectionBytes receives, and used only to name the section
// in its error message.
constexpr const char* kSectionNames[] = {"values 1000", "values 2000",  "papers", "texts",
                                         "templates",   "sub-commands", "media"};

// Widening the offset to 64 bits before adding the size keeps the sum from wrapping. For example,
// offset 0xFFFFFFF0 plus size 0x20 gives 0x100000010, which is past any file, instead of a small
// number that would pass.
Bytes SectionBytes(Bytes file, const dif::Header& h, std::size_t i) {
  const auto& s = h.sections[i];
  if (std::uint64_t{s.offset} + s.size > file.size())
    throw DifcError(std::string("section ") + kSectionNames[i] + " lies past the end of the file");
  return file.subspan(s.offset, s.size);
}

// Calls `read(id, block)` for every directory entry that is not empty.
template <typename Read>
void ForEachEntry(Bytes section, std::uint32_t base, const char* name, Read read) {
  // Entry identifiers are base plus position in the directory, so directory entry 3 of the 2000
  // section is identifier 2003.
  const std::uint32_t n = dif::DirectoryLength(section);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t id = base + i;
    const Bytes block = dif::EntryData(section, base, id);
    // Template blocks (6000 and 7000 sections) start with only a length word. Value and text
    // blocks start with two words: count plus element size, or count plus length. So they need 8
    // bytes before anything can be read.
    const bool isTemplate = base >= 6000;
    if (block.size() < (isTemplate ? 4u : 8u))
      throw DifcError(std::string(name) + " entry " + std::to_string(id) +
                      " lies outside its section");
    // count/length 0 is an empty entry; anything else must read whole.
    if (LoadLe32(block.data()) == 0 || (!isTemplate && LoadLe32(block.data() + 4) == 0)) continue;
    // A block that is long enough for its leading words but that the entry reader rejects gets the
    // same message as a short block.
    if (!read(id, block))
      throw DifcError(std::string(name) + " entry " + std::to_string(id) +
                      " lies outside its section");
  }
}

// Values from the 1000 and 2000 sections go into the one data.values map, keyed by identifier.
void ReadValues(Bytes section, std::uint32_t base, DeviceData& data) {
  ForEachEntry(section, base, "value", [&](std::uint32_t id, Bytes block) {
    const auto v = dif::ReadValueEntry(block);
    if (!v) return false;
    Value value{v->elementSize, {}};
    // Element i is the bytes from i*elementSize up to (i+1)*elementSize. With count 3 and size 4,
    // the elements start at offsets 0, 4 and 8, and each one is copied as its own vector.
    for (std::uint32_t i = 0; i < v->count; ++i) {
      const auto e = v->elements.subspan(std::size_t{i} * v->elementSize, v->elementSize);
      value.elements.emplace_back(e.begin(), e.end());
    }
    data.values[id] = std::move(value);
    return true;
  });
}

void ReadTexts(Bytes section, DeviceData& data) {
  ForEachEntry(section, 4000, "text", [&](std::uint32_t id, Bytes block) {
    // IsMessageId decides both the layout the reader expects (two texts plus two codes, or one
    // text) and which map receives the result.
    const auto t = dif::ReadTextEntry(block, dif::IsMessageId(id));
    if (!t) return false;
    if (dif::IsMessageId(id))
      data.messages[id] =
          Message{Utf16LeToUtf8(t->first), Utf16LeToUtf8(t->second), t->codeA, t->codeB};
    else
      data.strings[id] = Text{Utf16LeToUtf8(t->first)};
    return true;
  });
}

void ReadTemplates(Bytes section, std::uint32_t base, DeviceData& data) {
  ForEachEntry(section, base, "template", [&](std::uint32_t id, Bytes block) {
    const auto t = dif::ReadTemplateEntry(block);
    if (!t) return false;
    data.templates[id] = std::vector<std::uint8_t>(t->begin(), t->end());
    return true;
  });
}

void ReadPapers(Bytes section, DeviceData& data) {
  // An empty section yields no papers without reading a count word.
  if (section.empty()) return;
  const std::uint32_t n = dif::PaperRecordCount(section);
  // If PaperRecordCount gives 0 while the section's first word is not 0, the records are reported
  // as past the end. A stored count of 0 simply reads no papers.
  if (n == 0 && LoadLe32(section.data()) != 0)
    throw DifcError("the paper records lie past the end of their section");
  for (std::uint32_t i = 0; i < n; ++i) {
    Paper p;
    const auto r = dif::PaperRecordAt(section, i);
    // Takes exactly the fixed record size of p.bytes from the record.
    std::memcpy(p.bytes.data(), r.data(), p.bytes.size());
    data.papers.push_back(p);
  }
}

void ReadMedia(Bytes section, DeviceData& data) {
  if (section.empty()) return;
  const std::uint32_t n = dif::MediaSlotCount(section);
  if (n == 0 && LoadLe32(section.data()) != 0)
    throw DifcError("the media offsets lie past the end of their section");
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto r = dif::MediaSlotAt(section, i);
    // Unlike papers, each media slot is checked on its own, and an empty span from MediaSlotAt
    // throws.
    if (r.empty()) throw DifcError("media slot " + std::to_string(i) + " lies outside its section");
    Media m;
    std::memcpy(m.bytes.data(), r.data(), m.bytes.size());
    data.media.push_back(m);
  }
}

}  // namespace

DeviceData Decompile(std::span<const std::uint8_t> file) {
  if (file.size() < dif::kHeaderSize) throw DifcError("shorter than the 68-byte header");
  const auto h = dif::ParseHeader(
      std::span<const std::uint8_t, dif::kHeaderSize>(file.data(), dif::kHeaderSize));
  // The length limit and the 64-bit range test come first, so subspan is only taken once the
  // identification block is known to lie inside the file.
  if (h.idLength > dif::kMaxIdLength || std::uint64_t{h.idOffset} + h.idLength > file.size() ||
      !dif::IdBlockAccepted(file.subspan(h.idOffset, h.idLength)))
    throw DifcError("no valid identification block (\"VTX52\" ... \"Version 2.01\")");
  // Sections are read in a fixed order. The first malformed one throws, so no partially filled
  // data is ever returned.
  DeviceData data;
  ReadValues(SectionBytes(file, h, dif::kValues1000), 1000, data);
  ReadValues(SectionBytes(file, h, dif::kValues2000), 2000, data);
  ReadPapers(SectionBytes(file, h, dif::kPapers), data);
  ReadTexts(SectionBytes(file, h, dif::kTexts), data);
  ReadTemplates(SectionBytes(file, h, dif::kTemplates), 6000, data);
  ReadTemplates(SectionBytes(file, h, dif::kSubTemplates), 7000, data);
  ReadMedia(SectionBytes(file, h, dif::kMedia), data);
  return data;
}

}  // namespace vtx52::difc
