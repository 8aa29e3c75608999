// A stand-in for the printer, the settings operations, the device information and the command
// transform, recording what the driver asks of them. The fake transform rebuilds each printed
// page from the bands it is handed, the way the real one reads them.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vtx52/device_record.h"
#include "vtx52/records.h"
#include "vtx52/render/services.h"

namespace vtx52::render::testing {

// A 4 x 6 inch label with 2.7 mm side and 1.5 mm top and bottom margins.
inline void FillTestPaper(PaperView p) {
  p.set_key(300);
  p.set_kind(2);
  p.set_width(1016);
  p.set_length(1524);
  p.set_left(27);
  p.set_right(27);
  p.set_top(15);
  p.set_bottom(15);
  p.set_printable_width(1016 - 54);
  p.set_printable_length(1524 - 30);
}

inline void FillTestDevmode(DevmodeSpan rec) {
  std::fill(rec.begin(), rec.end(), 0);
  DevmodeView dm(rec.data());
  dm.set_dmSize(220);
  dm.set_dmDriverExtra(1164);
  dm.WriteSignature();
  dm.set_dmOrientation(1);
  dm.set_dmScale(100);
  dm.set_dmCopies(1);
  dm.set_dmPrintQuality(600);
  dm.set_dmYResolution(600);
  dm.set_planeCount(4);
  dm.set_overlayMode(2);
  dm.set_overlayVariant(2);
  FillTestPaper(dm.paper());
}

struct TransformCall {
  std::int32_t code;
  std::uint32_t band_number;
  std::uint32_t state_flags;
  const std::uint8_t* record;
};

struct FakeWorld {
  std::map<std::string, std::uint32_t, std::less<>> dwords;
  std::optional<Resolutions> resolutions = Resolutions{{{600, 600}, {1200, 1200}}, {600, 600}};
  bool make_default_ok = true;
  std::vector<std::uint8_t> printer_default;  // empty: the printer has none
  bool rebind_available = false;
  std::int32_t fail_code = 0;  // the transform fails this code
  int opened = 0, closed = 0;
  std::vector<TransformCall> calls;
  // The page the fake transform rebuilt (32-bit pixels), per finished page.
  std::vector<std::vector<std::uint8_t>> pages;
  std::int32_t page_width = 0, page_height = 0;

  struct Context {
    FakeWorld* world;
    std::uint8_t* record;
    std::vector<std::uint8_t> page;
  };

  DriverServices Services() {
    DriverServices s;
    s.read_dword = [this](void*, std::string_view name) -> std::optional<std::uint32_t> {
      const auto it = dwords.find(name);
      if (it == dwords.end()) return std::nullopt;
      return it->second;
    };
    s.read_printer_devmode = [this](void*, DevmodeSpan dest) {
      if (printer_default.empty()) return false;
      std::memcpy(dest.data(), printer_default.data(), kDevmodeSize);
      return true;
    };
    s.validate_devmode = [](DevmodeSpan rec, void*) {
      return DevmodeView(rec.data()).HasSignature();
    };
    s.make_default_devmode = [this](DevmodeSpan rec, void*) {
      if (make_default_ok) FillTestDevmode(rec);
      return make_default_ok;
    };
    s.resolutions = [this] { return resolutions; };
    s.open_transform = [this](RecordSpan rec, void*) -> void* {
      ++opened;
      return new Context{this, rec.data(), {}};
    };
    s.exec_transform = [this](void* c, std::int32_t code) {
      return Exec(static_cast<Context*>(c), code);
    };
    s.close_transform = [this](void* c) {
      ++closed;
      delete static_cast<Context*>(c);
      return 1;
    };
    if (rebind_available)
      s.rebind_transform = [](void* c, RecordSpan rec) {
        static_cast<Context*>(c)->record = rec.data();
        return true;
      };
    return s;
  }

  int Exec(Context* c, std::int32_t code) {
    const DeviceRecordView rec(c->record);
    calls.push_back({code, rec.bandNumber(), rec.stateFlags(), c->record});
    if (code == fail_code) return 0;
    if (code == 2) StartPage(c);
    if (code == 3) Band(c);
    return 1;
  }

  void StartPage(Context* c) {
    const DeviceRecordView rec(c->record);
    const bool portrait = rec.orientation() == 1;
    page_width = static_cast<std::int32_t>(portrait ? rec.bandWidth() : rec.pageExtent());
    page_height = static_cast<std::int32_t>(portrait ? rec.pageExtent() : rec.bandHeight());
    c->page.assign(4 * static_cast<std::size_t>(page_width) * page_height, 0);
  }

  // Copies the band's new pixels to their place on the page; at the last band the page is done.
  void Band(Context* c) {
    const DeviceRecordView rec(c->record);
    const auto* px = static_cast<const std::uint8_t*>(rec.pixels());
    const std::int64_t n = rec.bandNumber(), count = rec.bandCount();
    const std::int64_t bw = rec.bandWidth(), bh = rec.bandHeight(), extent = rec.pageExtent();
    if (rec.orientation() == 1) {
      const std::int64_t y0 = (n - 1) * bh, rows = std::min(bh, extent - y0);
      for (std::int64_t y = 0; y < rows; ++y)
        std::memcpy(&c->page[4 * ((y0 + y) * page_width)], px + y * rec.stride(), 4 * bw);
    } else {
      // The last band's origin is clamped to 0: its new columns are the leftmost ones.
      const std::int64_t cols = n == count ? extent - (count - 1) * bw : bw;
      const std::int64_t x0 = n == count ? 0 : extent - n * bw;
      for (std::int64_t y = 0; y < bh; ++y)
        std::memcpy(&c->page[4 * (y * page_width + x0)], px + y * rec.stride(), 4 * cols);
    }
    if (n == count) pages.push_back(c->page);
  }

  int Count(std::int32_t code) const {
    int k = 0;
    for (const auto& call : calls) k += call.code == code;
    return k;
  }
};

}  // namespace vtx52::render::testing
