// The hand-built device record and the test printer of the command transform's tests.
#include "test_device.h"

#include <algorithm>

#include "vtx52/records.h"

namespace vtx52::command::testing {
namespace {

// Monochrome rows hold one bit per dot, rounded up to whole bytes and then to a multiple of 4
// bytes; colour rows take 4 bytes per dot. For example, a mono width of 100 gives 13 bytes, padded
// to 16.
std::uint32_t Stride(std::uint32_t bandWidth, bool mono) {
  return mono ? ((bandWidth + 7) / 8 + 3) / 4 * 4 : 4 * bandWidth;
}

// The page setup tells the printer the line length from the printable width; the rendering
// driver makes its lines that wide.
std::uint32_t PrintableWidthFor(std::uint32_t lineWidth, std::uint32_t dpi) {
  // Starts from the truncated width in 0.1 mm, then grows it until its dots fill as many 64-dot
  // words as the line. For example, 256 dots at 600 dpi gives v = 108 and Dots = 255, which are 4
  // words either way, so the result is 108.
  std::uint32_t v = lineWidth * 254 / dpi;
  while ((Dots(v, dpi) + 63) / 64 < (lineWidth + 63) / 64) ++v;
  return v;
}

}  // namespace

void BuildDevice(JobShape& shape, std::vector<std::uint8_t>& device,
                 std::vector<std::uint8_t>& surface) {
  // `shape` is taken by reference so that the caller keeps the settled width; MakeDevice relies on
  // this for shape_.
  if (shape.printableWidth == 0)
    shape.printableWidth = PrintableWidthFor(shape.lineWidth, shape.dpi);
  // Zeroing the whole record first leaves every field not written below at 0.
  device.assign(kDeviceRecordSize, 0);
  const DeviceRecordView rec(device.data());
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
  // The right margin copies the left one, and the paper size is the printable area plus the
  // margins. For example, left 27 and printable 108 give a width of 162.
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
  // Copies the devmode's paper record into the device record's own paper field, so it must come
  // after every paper setter above.
  std::copy_n(s.data() + DevmodeView::k_paper, kPaperRecordSize, rec.data() + rec.k_paper);

  rec.set_orientation(shape.portrait ? 1 : 2);
  // In landscape the axes swap: the band is `bandLines` wide and `lineWidth` high.
  const std::uint32_t bandWidth = shape.portrait ? shape.lineWidth : shape.bandLines;
  const std::uint32_t bandHeight = shape.portrait ? shape.bandLines : shape.lineWidth;
  rec.set_bandWidth(bandWidth);
  rec.set_bandHeight(bandHeight);
  rec.set_stride(Stride(bandWidth, shape.mono));
  rec.set_bandBytes(rec.stride() * bandHeight);
  // Rounds up, so a partial last band counts. For example, an extent of 40 with 16-line bands
  // gives 3 bands.
  rec.set_bandCount((shape.extent + shape.bandLines - 1) / shape.bandLines);
  rec.set_pageExtent(shape.extent);
  // One band of 0xFF bytes, which is white for mono, where a set bit means no ink; DrawBand
  // redraws it for each band.
  surface.assign(rec.bandBytes(), 0xFF);
  rec.set_pixels(surface.data());
}

std::optional<platform::PrinterHandle> AddTestPrinter(std::optional<platform::Spooler>& spooler,
                                                      const std::filesystem::path& state_dir,
                                                      const std::string& name) {
  platform::SpoolerOptions options;
  options.state_dir = state_dir;
  spooler = platform::Spooler::Open(options);
  // Any failed step gives nullopt, but `spooler` keeps whatever Open returned.
  if (!spooler || !spooler->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}) ||
      !spooler->AddPrinter(name, "null:", "Brightlane BLX-7700C"))
    return std::nullopt;
  return spooler->OpenPrinter(name, platform::Access::kAdminister);
}

}  // namespace vtx52::command::testing
