// The capabilities of a printer decoded from the bytes the capability queries write.
#include <algorithm>

#include "capability_answers.h"
#include "vtx52/bytes.h"
#include "vtx52/devinfo.h"
#include "vtx52/ui/device_caps.h"
#include "vtx52/ui/driver_queries.h"
#include "vtx52/utf16.h"

namespace vtx52::ui {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Entry `i` of an output that holds `count` entries of equal size; empty when it has none.
Bytes EntryOf(const CapabilityResult& r, std::size_t i) {
  // An unsupported answer, a zero count or an index past the count gives an empty span, which is
  // what ends the loops below.
  if (r.value == 0 || r.value == kCapabilityUnsupported || i >= r.value) return {};
  // The entry size is the output length divided by the count; for example, 6 bytes with a count of
  // 3 give 2-byte entries.
  const std::size_t size = r.output.size() / r.value;
  return Bytes(r.output).subspan(i * size, size);
}

std::pair<std::uint32_t, std::uint32_t> Extent(std::uint32_t packed) {
  // The low 16 bits are the first value and the high 16 bits the second, so 0x00640032 gives (50,
  // 100).
  return {packed & 0xFFFF, packed >> 16};
}

std::vector<CapablePaper> Papers(const CapabilityResult& keys, const CapabilityResult& names,
                                 const CapabilityResult& sizes) {
  std::vector<CapablePaper> papers;
  // Only as many papers are built as all three answers hold, and a short key or size entry stops
  // the list there instead of being skipped.
  const std::uint32_t n = std::min({keys.value, names.value, sizes.value});
  for (std::uint32_t i = 0; i < n; ++i) {
    const Bytes size = EntryOf(sizes, i);
    if (size.size() < 8 || EntryOf(keys, i).size() < 2) break;
    papers.push_back({LoadLe16(EntryOf(keys, i).data()), Utf16LeToUtf8(EntryOf(names, i)),
                      LoadLe32(size.data()), LoadLe32(size.data() + 4)});
  }
  return papers;
}

std::vector<std::pair<std::uint16_t, std::string>> Bins(const CapabilityResult& bins,
                                                        const CapabilityResult& names) {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  // Bins and names are paired by position, and the first bin entry too short for a 16-bit key ends
  // the list.
  for (std::uint32_t i = 0; EntryOf(bins, i).size() >= 2; ++i)
    out.emplace_back(LoadLe16(EntryOf(bins, i).data()), Utf16LeToUtf8(EntryOf(names, i)));
  return out;
}

std::vector<std::pair<std::int32_t, std::int32_t>> Resolutions(const CapabilityResult& r) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  // Each entry is a pair of 32-bit words read as signed values; an entry shorter than 8 bytes ends
  // the list.
  for (std::uint32_t i = 0; EntryOf(r, i).size() >= 8; ++i) {
    const Bytes pair = EntryOf(r, i);
    out.emplace_back(static_cast<std::int32_t>(LoadLe32(pair.data())),
                     static_cast<std::int32_t>(LoadLe32(pair.data() + 4)));
  }
  return out;
}

std::vector<std::uint32_t> Words(const CapabilityResult& r) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; EntryOf(r, i).size() >= 4; ++i)
    out.push_back(LoadLe32(EntryOf(r, i).data()));
  return out;
}

}  // namespace

std::optional<DeviceCaps> QueryDeviceCaps(const platform::PrinterHandle& printer) {
  // This opens its own device information and uses the same answer table as the exported query.
  // With no device name given, the media-ready answer comes from this printer's own default
  // record.
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return std::nullopt;
  const auto ask = [&](std::uint16_t capability) {
    return detail::AnswerCapability({di->handle(), &printer, nullptr}, capability);
  };
  DeviceCaps caps;
  caps.fields = ask(DC_FIELDS).value;
  caps.papers = Papers(ask(DC_PAPERS), ask(DC_PAPERNAMES), ask(DC_PAPERSIZE));
  caps.min_extent = Extent(ask(DC_MINEXTENT).value);
  caps.max_extent = Extent(ask(DC_MAXEXTENT).value);
  caps.resolutions = Resolutions(ask(DC_ENUMRESOLUTIONS));
  caps.copies = ask(DC_COPIES).value;
  caps.color_device = ask(DC_COLORDEVICE).value != 0;
  caps.bins = Bins(ask(DC_BINS), ask(DC_BINNAMES));
  caps.pages_per_side = Words(ask(DC_NUP));
  // Only a media-ready answer of 1 is converted; any other value leaves media_ready as it was.
  if (const auto media = ask(DC_MEDIAREADY); media.value == 1)
    caps.media_ready = Utf16LeToUtf8(media.output);
  return caps;
}

}  // namespace vtx52::ui
