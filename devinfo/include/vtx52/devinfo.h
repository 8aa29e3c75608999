// C++ access to the device information for the package's own libraries: an owning handle, and
// values, texts, papers, media and templates returned whole, so no caller sizes a buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vtx52/difm.h"
#include "vtx52/records.h"
#include "vtx52/utf16.h"

namespace vtx52::devinfo {

using PaperRecord = std::array<std::uint8_t, kPaperRecordSize>;
using MediaRecord = std::array<std::uint8_t, kMediaRecordSize>;

// The elements of one value identifier, viewed in the handle's memory.
struct ValueBlock {
  std::uint32_t count = 0;
  std::uint32_t elementSize = 0;
  std::span<const std::uint8_t> elements;  // count x elementSize bytes

  std::span<const std::uint8_t> Element(std::uint32_t i) const {
    if (i >= count) return {};
    return elements.subspan(std::size_t{i} * elementSize, elementSize);
  }
  // The 32-bit word at `word` of element `i`, when the element holds it.
  std::optional<std::uint32_t> Word(std::uint32_t i, std::uint32_t word = 0) const {
    const auto e = Element(i);
    if (e.size() < (std::size_t{word} + 1) * 4) return std::nullopt;
    return LoadLe32(e.data() + std::size_t{word} * 4);
  }
};

// A message box text: its text, caption and the two style codes (OR-ed for the box).
struct MessageText {
  std::string text;
  std::string caption;
  std::uint32_t codeA = 0;
  std::uint32_t codeB = 0;
  std::uint16_t style() const { return static_cast<std::uint16_t>((codeA | codeB) & 0xFFFF); }
};

class DeviceInfo {
 public:
  // Maps the device information file beside libvtx52di (or VTX52_DIF_PATH); nullopt when it is
  // missing or not well formed (the failure message has then been shown once).
  static std::optional<DeviceInfo> Open(std::uint16_t flags = kDifmAllSections) {
    DifmHandle h = DifmMapper(flags, "VTX52");
    if (h == nullptr) return std::nullopt;
    return DeviceInfo(h, true);
  }
  // A view of a handle that someone else owns and releases.
  static DeviceInfo Borrow(DifmHandle h) { return DeviceInfo(h, false); }

  DifmHandle handle() const { return handle_.get(); }

  std::optional<ValueBlock> Values(std::uint32_t id) const {
    const std::uint8_t* p = nullptr;
    ValueBlock b;
    if (!DifmValueBlock(handle(), id, &p, &b.count, &b.elementSize)) return std::nullopt;
    b.elements = {p, std::size_t{b.count} * b.elementSize};
    return b;
  }
  // Element 0's first word: the default of a value.
  std::optional<std::uint32_t> Scalar(std::uint32_t id) const {
    const auto b = Values(id);
    return b ? b->Word(0) : std::nullopt;
  }

  // A string text (4326-5447) as UTF-8.
  std::optional<std::string> Text(std::uint32_t id) const {
    const std::uint8_t *first = nullptr, *second = nullptr;
    std::uint32_t n = 0, a = 0, b = 0;
    if (!DifmTextBlock(handle(), id, &first, &second, &n, &a, &b)) return std::nullopt;
    return Utf16LeToUtf8({first, n});
  }
  // A message (4000-4325) as UTF-8 text and caption with its style codes.
  std::optional<MessageText> Message(std::uint32_t id) const {
    const std::uint8_t *first = nullptr, *second = nullptr;
    MessageText m;
    std::uint32_t n = 0;
    if (!DifmTextBlock(handle(), id, &first, &second, &n, &m.codeA, &m.codeB) || !second)
      return std::nullopt;
    m.text = Utf16LeToUtf8({first, n});
    m.caption = Utf16LeToUtf8({second, n});
    return m;
  }

  // The bytes of command template `id` (6000-6999, 7000-7999).
  std::optional<std::span<const std::uint8_t>> Template(std::uint32_t id) const {
    const std::uint8_t* p = nullptr;
    std::uint32_t n = 0;
    if (!DifmTemplateBlock(handle(), id, &p, &n)) return std::nullopt;
    return std::span<const std::uint8_t>(p, n);
  }

  // The papers with a non-zero key, in table order, as stored in the file.
  std::vector<PaperRecord> Papers() const {
    std::vector<PaperRecord> out;
    const std::uint32_t n = DifmPaperRecordCnt(handle());
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = nullptr;
      if (!DifmPaperRecord(handle(), i, &p) || LoadLe32(p + PaperView::k_key) == 0) continue;
      PaperRecord r;
      std::copy(p, p + r.size(), r.begin());
      out.push_back(r);
    }
    return out;
  }
  // The media in use, packed in table order (free slots left out).
  std::vector<MediaRecord> Media() const {
    std::vector<MediaRecord> out;
    for (const auto& r : MediaSlots())
      if (LoadLe32(r.data()) != 0) out.push_back(r);
    return out;
  }
  // Every media slot, free ones included.
  std::vector<MediaRecord> MediaSlots() const {
    std::vector<MediaRecord> out;
    const std::uint32_t n = DifmGetMediaSlotCnt(handle());
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = nullptr;
      if (!DifmMediaSlot(handle(), i, &p)) continue;
      MediaRecord r;
      std::copy(p, p + r.size(), r.begin());
      out.push_back(r);
    }
    return out;
  }

 private:
  struct Release {
    bool owned = true;
    void operator()(DifmFile* h) const {
      if (owned && h) DifmUnMapper(kDifmAllSections, h);
    }
  };
  DeviceInfo(DifmHandle h, bool owned) : handle_(h, Release{owned}) {}
  std::unique_ptr<DifmFile, Release> handle_;
};

}  // namespace vtx52::devinfo
