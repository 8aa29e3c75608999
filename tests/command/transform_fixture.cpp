// The command transform test fixture: spooler printer, device record, band drawing, decoding.
#include "transform_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace vtx52::command::testing {
namespace {

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-gd-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::uint32_t Stride(std::uint32_t bandWidth, bool mono) {
  return mono ? ((bandWidth + 7) / 8 + 3) / 4 * 4 : 4 * bandWidth;
}

}  // namespace

void TransformTest::SetUp() {
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty());
  platform::SpoolerOptions options;
  options.state_dir = dir_ / "state";
  spooler_ = platform::Spooler::Open(options);
  ASSERT_TRUE(spooler_);
  ASSERT_TRUE(spooler_->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
  ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  printer_ = spooler_->OpenPrinter("label", platform::Access::kAdminister);
  ASSERT_TRUE(printer_);
  // What installation stores.
  SetDword("APGD_BRASTERSKIPFLAG", 1);
  SetDword("APGD_BBLOCKSKIPFLAG", 1);
  SetDword("APGD_DWPEAKDOTCNTBLOCKNUM", 40);
  SetDword("APGD_DWMASSDOTCNTBLOCKNUM", 40);
  SetDword("APGD_DWMCC4DEVFLAG", 0);
  SetBinary("APGD_MCC4DUTYPARAM", {0, 0, 0, 0});
  SetBinary("APUI_REGPOSITION", std::vector<std::uint8_t>(12));
}

void TransformTest::TearDown() {
  if (context_ != nullptr) CloseCommandTransform(context_);
  printer_.reset();
  spooler_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// The page setup tells the printer the line length from the printable width; the rendering
// driver makes its lines that wide.
std::uint32_t PrintableWidthFor(std::uint32_t lineWidth, std::uint32_t dpi) {
  std::uint32_t v = lineWidth * 254 / dpi;
  while ((Dots(v, dpi) + 63) / 64 < (lineWidth + 63) / 64) ++v;
  return v;
}

void TransformTest::MakeDevice(const JobShape& given) {
  shape_ = given;
  JobShape& shape = shape_;
  if (shape.printableWidth == 0)
    shape.printableWidth = PrintableWidthFor(shape.lineWidth, shape.dpi);
  std::fill(device_.begin(), device_.end(), 0);
  const auto rec = record();
  rec.WriteName();
  const DevmodeView s = rec.devmode();
  s.WriteSignature();
  s.set_dmSize(220);
  s.set_dmDriverExtra(static_cast<std::uint16_t>(kDevmodePrivateSize));
  s.set_dmOrientation(shape.portrait ? 1 : 2);
  s.set_dmCopies(1);
  s.set_dmPrintQuality(shape.dpi);
  s.set_dmYResolution(shape.dpi);
  s.set_monochrome(shape.mono ? 1 : 0);
  s.set_planeCount(shape.planeCount);
  s.set_matchingMode(6);
  s.set_matchingVariant(1);
  s.set_gammaSelect(1);
  s.set_halftoneMethod(1);
  s.set_mediaCode(1);
  s.set_skipMatching(1);
  const PaperView paper = s.paper();
  paper.set_key(256);
  paper.set_kind(shape.paperKind);
  paper.set_top(shape.top);
  paper.set_bottom(shape.bottom);
  paper.set_left(shape.left);
  paper.set_right(shape.left);
  paper.set_printable_width(shape.printableWidth);
  paper.set_width(shape.printableWidth + 2 * shape.left);
  paper.set_printable_length(shape.printableLength);
  paper.set_length(shape.printableLength + shape.top + shape.bottom);
  std::copy_n(s.data() + DevmodeView::k_paper, kPaperRecordSize, rec.data() + rec.k_paper);

  rec.set_orientation(shape.portrait ? 1 : 2);
  const std::uint32_t bandWidth = shape.portrait ? shape.lineWidth : shape.bandLines;
  const std::uint32_t bandHeight = shape.portrait ? shape.bandLines : shape.lineWidth;
  rec.set_bandWidth(bandWidth);
  rec.set_bandHeight(bandHeight);
  rec.set_stride(Stride(bandWidth, shape.mono));
  rec.set_bandBytes(rec.stride() * bandHeight);
  rec.set_bandCount((shape.extent + shape.bandLines - 1) / shape.bandLines);
  rec.set_pageExtent(shape.extent);
  surface_.assign(rec.bandBytes(), 0xFF);
  rec.set_pixels(surface_.data());
}

TransformContext* TransformTest::Open() {
  context_ = OpenCommandTransform(device_.data(), &*printer_);
  if (context_ != nullptr) {
    context_->printer.RedirectTo([this](std::span<const std::uint8_t> b) {
      out_.insert(out_.end(), b.begin(), b.end());
      return b.size();
    });
  }
  return context_;
}

// Draws band `number` the way the rendering driver does: portrait bands top to bottom; in
// landscape the page's columns right to left, the last band at the surface's left edge.
void TransformTest::DrawBand(const PageImage& image, std::uint32_t number) {
  const auto rec = record();
  const std::uint32_t bw = rec.bandWidth(), bh = rec.bandHeight(), stride = rec.stride();
  const std::int64_t extent = shape_.extent;
  for (std::uint32_t y = 0; y < bh; ++y) {
    for (std::uint32_t x = 0; x < bw; ++x) {
      std::int64_t line = 0, dot = 0;
      if (shape_.portrait) {
        line = std::int64_t{number - 1} * bh + y;
        dot = x;
      } else {
        const std::int64_t origin = std::max<std::int64_t>(0, extent - std::int64_t{number} * bw);
        line = extent - 1 - origin - x;
        dot = y;
      }
      const bool inside = line >= 0 && line < extent;
      const std::uint32_t v =
          inside ? image(static_cast<std::uint32_t>(dot), static_cast<std::uint32_t>(line))
                 : (shape_.mono ? 0 : 0xFFFFFF);
      std::uint8_t* row = surface_.data() + std::size_t{y} * stride;
      if (shape_.mono) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        if (v != 0)
          row[x / 8] &= static_cast<std::uint8_t>(~bit);
        else
          row[x / 8] |= bit;
      } else {
        row[4 * x] = static_cast<std::uint8_t>(v >> 16);
        row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        row[4 * x + 2] = static_cast<std::uint8_t>(v);
        row[4 * x + 3] = 0;
      }
    }
  }
}

bool TransformTest::PrintPage(const PageImage& image) {
  if (ExecCommandTransform(context_, kPageStart, nullptr, nullptr) != 1) return false;
  const auto rec = record();
  for (std::uint32_t n = 1; n <= rec.bandCount(); ++n) {
    rec.set_bandNumber(n);
    DrawBand(image, n);
    if (ExecCommandTransform(context_, kBand, nullptr, nullptr) != 1) return false;
  }
  return true;
}

bool TransformTest::PrintJob(const std::vector<PageImage>& pages) {
  if (ExecCommandTransform(context_, kJobStart, nullptr, nullptr) != 1) return false;
  for (const auto& page : pages)
    if (!PrintPage(page)) return false;
  return ExecCommandTransform(context_, kJobEnd, nullptr, nullptr) == 1;
}

stream::DecodeResult TransformTest::Decode() const {
  stream::DecodeOptions options;
  options.strict = true;
  return stream::DecodeAll(out_, options);
}

std::vector<std::uint8_t> InkLine(const PageImage& image, std::uint32_t line,
                                  std::uint32_t lineWidth) {
  std::vector<std::uint8_t> bits((lineWidth + 63) / 64 * 8);
  for (std::uint32_t dot = 0; dot < lineWidth; ++dot)
    if (image(dot, line) != 0) bits[dot / 8] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
  return bits;
}

}  // namespace vtx52::command::testing
