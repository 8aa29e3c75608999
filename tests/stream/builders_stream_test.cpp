// Streams made by the builders read back through the decoder, with the test templates and with
// the product's device information file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "esc_fixture.h"
#include "vtx52/difm_esc.h"
#include "vtx52/packbits.h"
#include "vtx52/records.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::esc_test {
namespace {

using V = std::vector<std::uint8_t>;

// Appends commands made by the builders; any failing builder fails the test.
class Job {
 public:
  explicit Job(DifmHandle h) : h_(h) {}
  template <typename F>
  Job& Add(F build) {
    const auto cmd =
        devinfo::BuildCommand([&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
          return build(h_, cap, buf, len);
        });
    EXPECT_TRUE(cmd.has_value());
    if (cmd) bytes_.insert(bytes_.end(), cmd->begin(), cmd->end());
    return *this;
  }
  // A raster block: header command for its PackBits data padded to 4 bytes, then the data.
  Job& Raster(const V& raw, bool wide) {
    V enc;
    PackBitsEncodeAppend(raw, enc);
    while (enc.size() % 4) enc.push_back(0x80);
    const auto n = static_cast<std::uint32_t>(enc.size());
    if (wide) {
      Add([n](auto h, auto c, auto b, auto l) { return DifmGetEsc_F(h, c, b, l, n); });
    } else {
      Add([n](auto h, auto c, auto b, auto l) {
        return DifmGetEsc_f(h, c, b, l, static_cast<std::uint16_t>(n));
      });
    }
    bytes_.insert(bytes_.end(), enc.begin(), enc.end());
    return *this;
  }
  V& bytes() { return bytes_; }

 private:
  DifmHandle h_;
  V bytes_;
};

V Settings() {
  V rec(kDevmodeSize, 0);
  DevmodeView d(rec.data());
  d.set_dmDriverExtra(kDevmodePrivateSize);
  d.WriteSignature();
  d.set_dmPrintQuality(600);
  d.set_dmYResolution(600);
  d.set_planeCount(4);
  d.set_pageLevel(15);
  const PaperView p = d.paper();
  p.set_kind(1);
  p.set_width(200);
  p.set_length(300);
  p.set_printable_width(100);  // 235 dots: 32-byte lines
  p.set_printable_length(270);
  p.set_top(15);
  p.set_bottom(15);
  p.set_left(27);
  p.set_right(27);
  return rec;
}

V Pattern(std::size_t n, std::uint8_t seed) {
  V v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i / 5) * seed);
  return v;
}

auto U(std::uint32_t bytes) {
  return [bytes](auto h, auto c, auto b, auto l) { return DifmGetEsc_u(h, c, b, l, bytes, 3); };
}
auto Feed(std::uint16_t n) {
  return [n](auto h, auto c, auto b, auto l) { return DifmGetEsc_e(h, c, b, l, n); };
}

// One page: top margin, a band with two blank planes, a white band fed, a last band of one
// line, the bottom margin, the dot-count table and page end, then the job end.
V PrintJob(DifmHandle h, std::vector<std::uint32_t>& peaks) {
  const V rec = Settings();
  constexpr std::uint32_t kLine = 32;
  Job job(h);
  job.Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_K(h, c, b, l); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_b(h, c, b, l, 1); })
      .Add([&](auto h, auto c, auto b, auto l) { return DifmGetEsc_p(h, c, b, l, rec.data()); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_n(h, c, b, l, 2); })
      .Add(U(kLine * 5))
      .Add(Feed(5))
      .Add(U(kLine * 2))
      .Raster(Pattern(kLine * 2, 3), false)
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_E(h, c, b, l, 2); })
      .Raster(Pattern(kLine * 2, 7), true)
      .Add(Feed(3))
      .Add(U(kLine));
  for (std::uint8_t plane = 0; plane < 4; ++plane) job.Raster(V(kLine, plane + 1), plane == 2);
  job.Add(U(kLine * 4)).Add(Feed(4));
  peaks.assign(6 * 2, 0);
  for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = static_cast<std::uint32_t>(i * 100);
  V block(devinfo::kSettingBlockSize, 0);
  block[0] = 1;
  block[36] = 2;
  block[38] = 2;
  const std::uint32_t* p = peaks.data();
  std::memcpy(block.data() + 40, &p, sizeof p);
  job.Add([&](auto h, auto c, auto b, auto l) { return DifmGetEsc_m(h, c, b, l, block.data()); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_s(h, c, b, l, 3, 1); });
  job.bytes()[job.bytes().size() - 1] |= 0x01;  // the flag byte the transform fills
  job.Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_s(h, c, b, l, 0x1234, 2); });
  return job.bytes();
}

void ExpectPrintJobReadsBack(DifmHandle h) {
  std::vector<std::uint32_t> peaks;
  const V stream = PrintJob(h, peaks);
  const auto r = stream::DecodeAll(stream, {.strict = true});
  ASSERT_FALSE(r.fault) << r.fault->offset << ": " << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  const stream::DecodedPage& page = r.pages[0];
  V expected_setup(40);
  ASSERT_EQ(DifmPageSetupBlock(Settings().data(), expected_setup.data()), 1);
  EXPECT_EQ(V(page.setup.raw.begin(), page.setup.raw.end()), expected_setup);
  EXPECT_EQ(page.line_bytes, 32u);
  EXPECT_EQ(page.copies, 2);
  EXPECT_EQ(page.plane_text, "CMYK");
  EXPECT_EQ(page.height, 5u + 2 + 3 + 1 + 4);
  V row(32);
  page.Row(3, 6, row);  // K, second line of the first band
  const V k = Pattern(64, 7);
  EXPECT_EQ(row, V(k.begin() + 32, k.end()));
  page.Row(1, 5, row);  // M came as a blank block
  EXPECT_EQ(row, V(32, 0));
  page.Row(2, 10, row);  // Y of the one-line band after the feed
  EXPECT_EQ(row, V(32, 3));
  ASSERT_TRUE(page.peaks);
  EXPECT_EQ(page.peaks->values, peaks);
  ASSERT_TRUE(page.end);
  EXPECT_EQ(page.end->value, 3);
  EXPECT_EQ(page.end->flags, 1);
  const auto& last = r.commands.back();
  ASSERT_TRUE(last.end);
  EXPECT_EQ(last.end->type, 2);
  EXPECT_EQ(last.end->value, 0x1234);
}

TEST(BuilderStream, ReadsBackWithTheTestTemplates) {
  Templates t;
  ExpectPrintJobReadsBack(t.handle());
}

// The templates delivered in libvtx52di.dif make streams that pass the strict check.
TEST(BuilderStream, ReadsBackWithTheProductDeviceInformation) {
  unsetenv("VTX52_DIF_PATH");
  DifmHandle h = DifmMapper(kDifmAllSections, "VTX52");
  ASSERT_NE(h, nullptr) << "libvtx52di.dif beside the library";
  ExpectPrintJobReadsBack(h);

  // A utility job and a setting job as the maintenance pages send them.
  const V rec = Settings();
  Job job(h);
  const std::uint8_t kind = 3;
  V block(devinfo::kSettingBlockSize, 0);
  block[0] = 2;
  block[4] = 1;
  block[8] = 30;
  block[56] = 1;
  job.Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_K(h, c, b, l); })
      .Add([&](auto h, auto c, auto b, auto l) { return DifmGetEsc_z(h, c, b, l, &kind); })
      .Add([&](auto h, auto c, auto b, auto l) { return DifmGetEsc_p(h, c, b, l, rec.data()); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_n(h, c, b, l, 1); });
  for (std::uint32_t type = 1; type <= 6; ++type)
    job.Add([type](auto h, auto c, auto b, auto l) { return DifmGetEsc_u(h, c, b, l, 0, type); });
  job.Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_s(h, c, b, l, 0, 1); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_s(h, c, b, l, 0, 2); })
      .Add([](auto h, auto c, auto b, auto l) { return DifmGetEsc_K(h, c, b, l); })
      .Add([&](auto h, auto c, auto b, auto l) { return DifmGetEsc_m(h, c, b, l, block.data()); });
  for (std::uint32_t sel : {0u, 1u, 2u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u})
    job.Add([sel](auto h, auto c, auto b, auto l) { return DifmGetEsc_c(h, c, b, l, sel); });
  const auto r = stream::DecodeAll(job.bytes());
  ASSERT_FALSE(r.fault) << r.fault->offset << ": " << r.fault->reason;
  // Every header but the first changes the plane order of the page, and nothing else is amiss.
  EXPECT_EQ(r.warnings.size(), 5u);
  for (const auto& w : r.warnings)
    EXPECT_NE(w.reason.find("plane order changes"), std::string::npos) << w.reason;
  ASSERT_EQ(r.commands.size(), 8u + 12 + 6);
  ASSERT_TRUE(r.commands[1].timestamp);
  ASSERT_TRUE(r.commands[13].setting);
  EXPECT_EQ(r.commands[13].setting->subs.size(), 2u);
  for (int type = 1; type <= 6; ++type) {
    const auto& header = r.commands[3 + type].header;
    ASSERT_TRUE(header) << type;
    EXPECT_EQ(header->raster_type(), type);
  }
  DifmUnMapper(kDifmAllSections, h);
}

}  // namespace
}  // namespace vtx52::esc_test
