// Speed of one band (code 3) of label content at 600 and 1200 dpi, colour and monochrome, with
// the printer output thrown away.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_device.h"
#include "transform_context.h"
#include "vtx52/command/transform.h"
#include "vtx52/device_record.h"
#include "vtx52/platform/spooler.h"

namespace {

using namespace vtx52;

// A 100 mm wide label: dots across at the resolution, bands of 114 lines.
constexpr std::uint32_t kBandLines = 114;

// Dots across 100 mm: 1000 * 1000 / 254 is 3937 in integer arithmetic, so 600 dpi gives 600 * 3937
// / 1000 = 2362 and 1200 dpi gives 4724.
std::uint32_t LabelWidth(std::int16_t dpi) {
  return dpi * (1000 * 1000 / 254) / 1000;
}

// Text-like strokes on the left, a solid colour block, a barcode and white margins.
std::uint32_t LabelPixel(std::uint32_t x, std::uint32_t y, std::uint32_t width) {
  // The divisor is the width in 600-dpi dots plus one, which keeps it non-zero. At width 2362 it
  // is 601 and u is x * 600 / 601. At 4724 it is 1201, so u is about x / 2 and both resolutions
  // draw the same layout.
  const std::uint32_t u = x * 600 / (width * 600 / 2362 + 1);  // in 600-dpi dots
  if (u < 60 || u > 2300) return 0xFFFFFF;
  // Zones by u: below 60 and above 2300 white margins, 60 to 899 diagonal strokes, 900 to 1399 one
  // solid colour, 1400 to 1999 bars on every third 9-dot group, then 20-line stripes. Colours are
  // 0xRRGGBB.
  if (u < 900) return ((u / 3 + y / 5) % 7 < 2) ? 0x101010 : 0xFFFFFF;
  if (u < 1400) return 0xD02040;
  if (u < 2000) return (u / 9) % 3 == 0 ? 0x000000 : 0xFFFFFF;
  return y % 40 < 20 ? 0x30A0E0 : 0xFFFFFF;
}

class BandFixture {
 public:
  // Each early return leaves ready_ false, and the destructor undoes whatever was made. The
  // printer must exist before the transform is opened, since the transform is given a pointer to
  // it.
  BandFixture(std::int16_t dpi, bool mono) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    printer_ = command::testing::AddTestPrinter(spooler_, dir_ / "state", "bench");
    if (!printer_) return;
    printer_->SetDword("APGD_BBLOCKSKIPFLAG", 1);
    MakeDevice(dpi, mono);
    context_ = OpenCommandTransform(device_.data(), &*printer_);
    if (context_ == nullptr) return;
    // The sink reports every byte as written and keeps none, so the timing includes no port.
    context_->printer.RedirectTo([](std::span<const std::uint8_t> b) { return b.size(); });
    ready_ = ExecCommandTransform(context_, command::kJobStart, nullptr, nullptr) == 1 &&
             ExecCommandTransform(context_, command::kPageStart, nullptr, nullptr) == 1;
  }
  ~BandFixture() {
    // The transform was opened with a pointer to printer_, so it is closed first; the printer is
    // released before the spooler it was added to.
    if (context_ != nullptr) CloseCommandTransform(context_);
    printer_.reset();
    spooler_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  bool Band() { return ExecCommandTransform(context_, command::kBand, nullptr, nullptr) == 1; }
  std::size_t bandBytes() const { return surface_.size(); }

 private:
  void MakeDevice(std::int16_t dpi, bool mono) {
    const std::uint32_t width = LabelWidth(dpi);
    command::testing::JobShape shape;
    shape.mono = mono;
    shape.dpi = dpi;
    shape.planeCount = mono ? 1 : 4;
    shape.printableWidth = 1000;
    shape.lineWidth = width;
    shape.bandLines = kBandLines;
    shape.extent = 100 * kBandLines;
    command::testing::BuildDevice(shape, device_, surface_);
    const DeviceRecordView rec(device_.data());
    rec.set_bandNumber(2);  // a band between the first and the last
    const std::uint32_t stride = rec.stride();
    for (std::uint32_t y = 0; y < kBandLines; ++y) {
      std::uint8_t* row = surface_.data() + std::size_t{y} * stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t v = LabelPixel(x, y, width);
        if (mono) {
          // Mono rows hold one bit a pixel, most significant first. The code only clears bits, so
          // a pixel whose low byte is under 0x80 ends as a 0 bit, e.g. x = 9 clears 0x40 of byte
          // 1.
          if ((v & 0xFF) < 0x80) row[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        } else {
          // Colour rows take four bytes a pixel in 0xRRGGBB order, with the fourth byte 0.
          row[4 * x] = static_cast<std::uint8_t>(v >> 16);
          row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          row[4 * x + 2] = static_cast<std::uint8_t>(v);
          row[4 * x + 3] = 0;
        }
      }
    }
  }

  std::filesystem::path dir_;
  std::optional<platform::Spooler> spooler_;
  std::optional<platform::PrinterHandle> printer_;
  std::vector<std::uint8_t> device_ = std::vector<std::uint8_t>(kDeviceRecordSize);
  std::vector<std::uint8_t> surface_;
  TransformContext* context_ = nullptr;
  bool ready_ = false;
};

void BM_LabelBand(benchmark::State& state) {
  // One fixture per case: the device record and surface are built once, and the same band is sent
  // on every iteration.
  BandFixture fixture(static_cast<std::int16_t>(state.range(0)), state.range(1) != 0);
  if (!fixture.ready()) {
    state.SkipWithError("the transform could not start a page (device information missing?)");
    return;
  }
  for (auto _ : state) {
    if (!fixture.Band()) {
      state.SkipWithError("code 3 failed");
      break;
    }
  }
  // Throughput counts the whole surface for each band, not the printer bytes, which are thrown
  // away.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fixture.bandBytes()));
}

BENCHMARK(BM_LabelBand)
    ->ArgNames({"dpi", "mono"})
    ->Args({600, 0})
    ->Args({1200, 0})
    ->Args({600, 1})
    ->Args({1200, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
