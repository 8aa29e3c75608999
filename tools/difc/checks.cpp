// Well-formedness checks of the device information before it is written.
#include "checks.h"

#include <algorithm>
#include <set>

#include "binary_io.h"
#include "json_io.h"
#include "schema.h"
#include "template_checks.h"
#include "vtx52/bytes.h"
#include "vtx52/records.h"

namespace vtx52::difc {
namespace {

using Faults = std::vector<std::string>;

// A paper whose kind is not in this list is reported as unknown.
constexpr std::uint32_t kPaperKinds[] = {0,  1,  2,  3,   7,   8,   9,   16,
                                         17, 18, 19, 128, 129, 130, 131, 132};
constexpr std::uint32_t kMediaClasses[] = {1, 2, 4, 5, 7, 8, 257, 258, 261, 1001};
// The last preset paper must carry this key. User papers start at 336, so presets are 1-335, and
// 50 user papers occupy 336-385.
constexpr std::uint32_t kCustomPaperKey = 256;
constexpr std::uint32_t kFirstUserPaperKey = 336;
// Bare sub-command codes that setting jobs send without a template.
constexpr std::uint16_t kBareCodes[] = {0x7201, 0x721B};

// Faults are collected rather than thrown, so one run lists every problem found.
void CheckValues(const DeviceData& d, Faults& f) {
  for (const auto& [id, v] : d.values) {
    const std::string where = "value " + std::to_string(id);
    if (id < 1000 || id > 2999) f.push_back(where + ": identifier outside 1000-2999");
    if (v.elements.empty()) f.push_back(where + ": no elements");
    if (v.elementSize == 0) f.push_back(where + ": element size 0");
    for (const auto& e : v.elements)
      if (e.size() != v.elementSize) f.push_back(where + ": elements of different sizes");
  }
  // Gives the first element only when the value exists, has elements, and uses 4-byte elements.
  // Otherwise it gives nullopt, so the cross-checks below skip quietly and only the missing-value
  // loop reports it.
  auto scalar = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
    const auto it = d.values.find(id);
    if (it == d.values.end() || it->second.elements.empty() || it->second.elementSize != 4)
      return std::nullopt;
    return LoadLe32(it->second.elements[0].data());
  };
  for (const std::uint32_t id : {2024u, 2025u, 2026u, 2030u, 1004u})
    if (!scalar(id))
      f.push_back("value " + std::to_string(id) + " is missing (one 32-bit element)");
  // Only the element size is checked here, not how many pairs there are.
  if (const auto it = d.values.find(1006); it == d.values.end() || it->second.elementSize != 8)
    f.push_back("value 1006 needs resolution pairs (8-byte elements)");
  for (const std::uint32_t id : {1009u, 1011u})
    if (const auto it = d.values.find(id);
        it == d.values.end() || it->second.elements.size() != 2 || it->second.elementSize != 4)
      f.push_back("value " + std::to_string(id) + " needs two 32-bit values (width, length)");
  // Both 2024 and 2026 must equal the number of paper records.
  const auto presets = scalar(2024);
  if (presets && *presets != d.papers.size())
    f.push_back("value 2024 (preset papers) is " + std::to_string(*presets) +
                " but the table holds " + std::to_string(d.papers.size()));
  if (const auto n = scalar(2026); n && *n != d.papers.size())
    f.push_back("value 2026 (paper count) differs from the number of papers");
  if (const auto max = scalar(2025); max && *max > 50)
    f.push_back("value 2025: at most 50 user papers (keys 336-385)");
  // Only the low 16 bits of 2030 are compared with the key word at byte 4 of each paper record.
  // For example, 0x00030101 must match a paper with key 257.
  if (const auto key = scalar(2030);
      key && std::none_of(d.papers.begin(), d.papers.end(), [&](const Paper& p) {
        return LoadLe32(p.bytes.data() + 4) == (*key & 0xFFFF);
      }))
    f.push_back("value 2030 names paper key " + std::to_string(*key & 0xFFFF) +
                ", which the table does not hold");
}

void CheckPapers(const DeviceData& d, Faults& f) {
  std::set<std::uint32_t> keys;
  for (std::size_t i = 0; i < d.papers.size(); ++i) {
    std::array<std::uint8_t, kPaperRecordSize> copy = d.papers[i].bytes;
    const PaperView p(copy.data());
    const std::string where =
        "paper " + std::to_string(i) + " (key " + std::to_string(p.key()) + ")";
    // Rejects key 0 and any key in the user range.
    if (p.key() == 0 || p.key() >= kFirstUserPaperKey)
      f.push_back(where + ": preset keys are 1-335");
    if (!keys.insert(p.key()).second) f.push_back(where + ": the key appears twice");
    if (std::find(std::begin(kPaperKinds), std::end(kPaperKinds), p.kind()) ==
        std::end(kPaperKinds))
      f.push_back(where + ": unknown kind " + std::to_string(p.kind()));
    if (p.name().empty()) f.push_back(where + ": no name");
    // Printable size is the size minus the margins: width 2100 with left and right margins of 30
    // needs a printable width of 2040.
    if (p.printable_width() != p.width() - p.left() - p.right() ||
        p.printable_length() != p.length() - p.top() - p.bottom())
      f.push_back(where + ": printable sizes do not match the size and margins");
    const bool noMargins = p.top() == 0 && p.bottom() == 0 && p.left() == 0 && p.right() == 0;
    // The borderless word must be 1 when all four margins are 0, and 0 otherwise.
    if (p.borderless() != (noMargins ? 1u : 0u))
      f.push_back(where + ": borderless must be 1 exactly when all margins are 0");
    if (p.kind() == 8 && !noMargins) f.push_back(where + ": kind 8 labels have no margins");
    // 0x3800 is the union of the three allowed flags, so any other bit is a fault.
    if ((p.flags() & ~0x3800u) != 0)
      f.push_back(where + ": flags other than 0x800, 0x1000, 0x2000");
    if (p.width() == 0 || p.length() == 0 || p.width() > 0xFFFF || p.length() > 0xFFFF)
      f.push_back(where + ": width and length must be 1-65535 (0.1 mm)");
  }
  // An empty paper table is also reported here, since it has no last record.
  if (d.papers.empty() || LoadLe32(d.papers.back().bytes.data() + 4) != kCustomPaperKey)
    f.push_back("the last preset paper must be the custom size (key 256)");
}

void CheckMedia(const DeviceData& d, Faults& f) {
  std::set<std::uint32_t> keys;
  for (std::size_t i = 0; i < d.media.size(); ++i) {
    std::array<std::uint8_t, kMediaRecordSize> copy = d.media[i].bytes;
    const MediaView m(copy.data());
    // Slots with key 0 are skipped and not counted, so a table holding only such slots is reported
    // as having no media.
    if (m.key() == 0) continue;
    const std::string where =
        "media slot " + std::to_string(i) + " (key " + std::to_string(m.key()) + ")";
    // Presets may not use 262-271, which belong to user media.
    if (m.key() >= 262 && m.key() <= 271)
      f.push_back(where + ": keys 262-271 belong to user media");
    if (!keys.insert(m.key()).second) f.push_back(where + ": the key appears twice");
    if (std::find(std::begin(kMediaClasses), std::end(kMediaClasses), m.media_class()) ==
        std::end(kMediaClasses))
      f.push_back(where + ": unknown class " + std::to_string(m.media_class()));
    // Each of the four inks has single and mixed duties as percentages, 0-100.
    for (int ink = 0; ink < 4; ++ink)
      if (m.single_duty(ink) > 100 || m.mixed_duty(ink) > 100)
        f.push_back(where + ": duty above 100 %");
    if (m.name().empty()) f.push_back(where + ": no name");
  }
  if (keys.empty()) f.push_back("the media table has no media");
}

void CheckTexts(const DeviceData& d, Faults& f) {
  for (const auto& [id, m] : d.messages) {
    const std::string where = "message " + std::to_string(id);
    if (id < 4000 || id > 4325) f.push_back(where + ": messages are 4000-4325");
    if (m.text.empty() || m.caption.empty()) f.push_back(where + ": needs a text and a caption");
    // The buttons are the low 4 bits of codeB, and only values 0-5 are known. Messages for which
    // IsStatusMessage holds are exempt.
    if (!IsStatusMessage(m) && (m.codeB & 0xF) > 5) f.push_back(where + ": unknown buttons");
  }
  for (const auto& [id, s] : d.strings) {
    const std::string where = "string " + std::to_string(id);
    if (id < 4326 || id > 5999) f.push_back(where + ": strings are 4326-5999");
    // When written out, such an identifier would share one text-table entry with the message.
    if (d.messages.count(id)) f.push_back(where + ": also a message");
  }
}

void CheckTemplates(const DeviceData& d, Faults& f) {
  // Seeding the set with the bare codes makes a sub-template that reuses one of them look like a
  // duplicate.
  std::set<std::uint16_t> codes(std::begin(kBareCodes), std::end(kBareCodes));
  for (const auto& [id, t] : d.templates) {
    for (auto& line : TemplateFaults(id, t)) f.push_back(std::move(line));
    // The code is the first two bytes, read big-endian. Templates below 7000, and those shorter
    // than 2 bytes, are not checked for codes here.
    if (id >= 7000 && t.size() >= 2 && !codes.insert(LoadBe16(t.data())).second)
      f.push_back("template " + std::to_string(id) +
                  ": sub-command code is used twice (or is a bare code)");
  }
}

}  // namespace

std::vector<std::string> FindFaults(const DeviceData& data) {
  Faults f;
  CheckValues(data, f);
  CheckPapers(data, f);
  CheckMedia(data, f);
  CheckTexts(data, f);
  CheckTemplates(data, f);
  return f;
}

void CheckDeviceData(const DeviceData& data) {
  const auto faults = FindFaults(data);
  if (faults.empty()) return;
  std::string text = "the data is not well formed:";
  // All faults go into one DifcError, one indented line each.
  for (const auto& line : faults) text += "\n  " + line;
  throw DifcError(text);
}

void CheckReadsBack(const DeviceData& data, const std::vector<std::uint8_t>& file) {
  const DeviceData back = Decompile(file);
  // Each part is compared through its JSON form, and any difference throws.
  if (ValuesJson(back) != ValuesJson(data) || PapersJson(back) != PapersJson(data) ||
      MediaJson(back) != MediaJson(data) || TextsJson(back) != TextsJson(data) ||
      TemplatesJson(back) != TemplatesJson(data))
    throw DifcError("the written file does not read back as the data it was made from");
}

}  // namespace vtx52::difc
