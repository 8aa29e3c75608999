// The command transform test fixture: spooler printer, device record, band drawing, decoding.
#include "transform_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace vtx52::command::testing {
namespace {

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-gd-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; the empty path returned on failure is what SetUp asserts
  // against.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

void TransformTest::SetUp() {
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty());
  printer_ = AddTestPrinter(spooler_, dir_ / "state", "label");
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
  // The context was opened on a pointer into printer_, so it is closed before printer_ and
  // spooler_ are released.
  if (context_ != nullptr) CloseCommandTransform(context_);
  printer_.reset();
  spooler_.reset();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing during teardown.
  std::filesystem::remove_all(dir_, ec);
}

void TransformTest::MakeDevice(const JobShape& given) {
  shape_ = given;
  // BuildDevice may settle the printable width, so shape_ can differ from `given`.
  BuildDevice(shape_, device_, surface_);
}

TransformContext* TransformTest::Open() {
  context_ = OpenCommandTransform(device_.data(), &*printer_);
  if (context_ != nullptr) {
    // Every write is appended to out_ and reported as fully written; the redirect is set only when
    // the open succeeded.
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
        // Ink clears the bit, matching the 0xFF white fill of the surface.
        if (v != 0)
          row[x / 8] &= static_cast<std::uint8_t>(~bit);
        else
          row[x / 8] |= bit;
      } else {
        // Colour pixels are stored as R, G, B, then a zero byte.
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
    // The band number is written into the record before drawing, and each code must return 1.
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
  // Rows are padded to whole 64-dot words; for example, 100 dots take 16 bytes. Unlike the
  // surface, a set bit here means ink.
  std::vector<std::uint8_t> bits((lineWidth + 63) / 64 * 8);
  for (std::uint32_t dot = 0; dot < lineWidth; ++dot)
    if (image(dot, line) != 0) bits[dot / 8] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
  return bits;
}

}  // namespace vtx52::command::testing
