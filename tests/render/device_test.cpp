// Device creation: the job settings merge, resolution settling, GDIINFO/DEVINFO and the band
// geometry of the surface.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "job_settings.h"

namespace vtx52::render::testing {
namespace {

using DeviceTest = DriverTest;

// Checks what DrvEnablePDEV and DrvEnableSurface make from job settings through the DriverTest
// fixture. A test sets fields through Settings(), calls Enable(), and reads the results from gdi,
// dev, so and Record(); it calls Release() before enabling again. The cases cover portrait and
// landscape geometry, scaling, monochrome, gapped labels, and falling back from a foreign record
// to the printer default and then the defaults. They also cover how resolution is settled from
// quality codes and how the page is cut into bands.
TEST_F(DeviceTest, PortraitGeometryFollowsThePrintableArea) {
  Settings().paper().set_printable_width(1000);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(gdi.ulHorzRes, 2362u);  // 600 x (1000 x 1000 / 254) / 1000
  EXPECT_EQ(gdi.ulVertRes, 3528u);  // 600 x (1494 x 1000 / 254) / 1000
  EXPECT_EQ(gdi.ulLogPixelsX, 600u);
  EXPECT_EQ(gdi.ulHorzSize, 100u);
  EXPECT_EQ(gdi.ptlPhysOffset.x, 64);  // 600 x ((27 x 1000 + 253) / 254) / 1000
  EXPECT_EQ(gdi.ptlPhysOffset.y, 36);
  EXPECT_EQ(gdi.szlPhysSize.cx, 2400);
  EXPECT_EQ(gdi.ulAspectXY, 848u);  // integer square root of 600² + 600²
  EXPECT_EQ(gdi.cBitsPixel, 24u);
  EXPECT_EQ(dev.flGraphicsCaps, 0x30u);
  EXPECT_EQ(dev.iDitherFormat, 5u);
  EXPECT_EQ(engine::PaletteMode(dev.hpalDefault), engine::PAL_RGB);
  // The page extent runs along the paper length: vertical resolution in portrait, horizontal in
  // landscape (7057 below).
  EXPECT_EQ(Record().pageExtent(), 3528u);
  EXPECT_TRUE(Record().HasName());
  EXPECT_EQ(Record().devmode().dmPrintQuality(), 600);
  EXPECT_EQ(Record().paper().printable_width(), 1000u);
}

TEST_F(DeviceTest, LandscapeSwapsTheAxes) {
  // Orientation 2 is landscape. Setting quality and Y both to 1200 asks for a listed pair, which
  // SettleResolution keeps.
  Settings().set_dmOrientation(2);
  Settings().set_dmPrintQuality(1200);
  Settings().set_dmYResolution(1200);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(gdi.ulHorzRes, 7057u);  // printable length across
  EXPECT_EQ(gdi.ulVertRes, 4544u);  // printable width down
  // Offsets swap axes and double with the resolution: portrait y 36 and x 64 at 600 dpi become x
  // 72 and y 128 at 1200 dpi.
  EXPECT_EQ(gdi.ptlPhysOffset.x, 72);
  EXPECT_EQ(gdi.ptlPhysOffset.y, 128);
  EXPECT_EQ(Record().pageExtent(), 7057u);
}

TEST_F(DeviceTest, ScaleIsUsedOnlyWhenScalingIsEnabled) {
  Settings().set_dmScale(50);
  ASSERT_TRUE(Enable());
  // Scale 50 is ignored until scalingEnabled is set.
  EXPECT_EQ(gdi.ulLogPixelsX, 600u) << "scaling disabled forces 100";
  Release();
  Settings().set_scalingEnabled(1);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(gdi.ulLogPixelsX, 300u);
  // At 50% the logical dpi halves to 300 and the horizontal resolution halves, 2272 / 2 = 1136.
  EXPECT_EQ(gdi.ulHorzRes, 2272u / 2);
  Release();
  Settings().set_dmScale(0);
  ASSERT_TRUE(Enable()) << "a scale of 0 counts as 100, never an empty page";
  EXPECT_EQ(gdi.ulLogPixelsX, 600u);
}

TEST_F(DeviceTest, MonochromeMeansOneBitAndOnePlane) {
  Settings().set_monochrome(1);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(gdi.cBitsPixel, 1u);
  EXPECT_EQ(gdi.ulNumColors, 2u);
  EXPECT_EQ(gdi.ulHTOutputFormat, 0u);
  EXPECT_EQ(dev.flGraphicsCaps, 0x400u);
  EXPECT_EQ(engine::PaletteSize(dev.hpalDefault), 2u);
  EXPECT_EQ(so->iBitmapFormat, engine::BMF_1BPP);
  EXPECT_EQ(Record().devmode().planeCount(), 1u);
  EXPECT_EQ(Record().stride(), 284u);  // (2272 + 7) / 8 + 3, down to a multiple of 4
}

TEST_F(DeviceTest, GappedLabelOffsetsNeverGoNegative) {
  auto p = Settings().paper();
  p.set_kind(8);
  p.set_left_gap(4);
  p.set_gap(6);
  // Gap settings must not push the physical offsets below 0.
  ASSERT_TRUE(Enable());
  EXPECT_EQ(gdi.ptlPhysOffset.x, 0);
  EXPECT_EQ(gdi.ptlPhysOffset.y, 0);
  // Worked through: (962 + 16) * 1000 / 254 = 3850, then 600 * 3850 / 1000 = 2310 pixels.
  EXPECT_EQ(gdi.ulHorzRes, 600u * ((962 + 16) * 1000 / 254) / 1000);
}

TEST_F(DeviceTest, ForeignRecordsFallBackToThePrinterDefaultThenTheDefaults) {
  std::vector<std::uint8_t> foreign(kDevmodeSize, 0);
  StoreLe16(foreign.data() + 68, 220);
  // With only these two fields set and no signature, the record is rejected as foreign.
  StoreLe16(foreign.data() + 70, 1164);  // right size, no signature
  settings = foreign;
  world.printer_default.resize(kDevmodeSize);
  FillTestDevmode(DevmodeSpan(world.printer_default.data(), kDevmodeSize));
  // Copies 7 tells the printer default apart from the built-in defaults, which give 1.
  DevmodeView(world.printer_default.data()).set_dmCopies(7);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(Record().devmode().dmCopies(), 1) << "an invalid record is replaced by the defaults";
  Release();
  // With no application record the printer's default is used.
  Install();
  // A null devmode means no application record, so the printer default is used.
  pdev = DrvEnablePDEV(nullptr, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                       &engine_device, u"VTX52", &printer_token);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(Record().devmode().dmCopies(), 7);
  Release();
  // With no default available either, nothing is left to build a device from.
  world.make_default_ok = false;
  settings = foreign;
  EXPECT_FALSE(Enable()) << "no usable settings at all: no device";
}

TEST_F(DeviceTest, EnablePdevClearsThePatternSlots) {
  Install();
  Settings();
  // Every slot starts non-null so the loop below proves DrvEnablePDEV cleared each one.
  engine::HSURF slots[3] = {&world, &world, &world};
  pdev = DrvEnablePDEV(settings.data(), nullptr, 3, slots, sizeof gdi, &gdi, sizeof dev, &dev,
                       &engine_device, u"VTX52", &printer_token);
  ASSERT_NE(pdev, nullptr);
  for (auto s : slots) EXPECT_EQ(s, nullptr);
}

struct ResolutionCase {
  const char* what;
  std::int16_t quality, y;
  std::vector<ResolutionPair> list;
  ResolutionPair expected;
};

TEST(SettleResolution, FollowsTheQualityCodes) {
  const std::vector<ResolutionPair> two = {{600, 600}, {1200, 1200}};
  // Negative qualities are codes: high takes the highest listed pair, while medium, low and draft
  // take 600 here. An unlisted or mixed pair falls back to the list's default, its first entry.
  const ResolutionCase cases[] = {
      {"high with two pairs", -4, 0, two, {1200, 1200}},
      {"medium with one pair", -3, 0, {{600, 600}}, {600, 600}},
      {"low", -2, 0, two, {600, 600}},
      {"draft", -1, 0, two, {600, 600}},
      {"listed pair kept", 1200, 1200, two, {1200, 1200}},
      {"unlisted pair", 300, 300, two, {600, 600}},
      {"mixed pair not listed", 600, 1200, two, {600, 600}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> rec(kDevmodeSize);
    DevmodeView dm(rec.data());
    dm.set_dmPrintQuality(c.quality);
    dm.set_dmYResolution(c.y);
    // The default given to Resolutions is the first pair, 600 x 600 in these cases.
    const Resolutions list{c.list, c.list.front()};
    SettleResolution(dm, &list);
    EXPECT_EQ(dm.dmPrintQuality(), c.expected.first) << c.what;
    EXPECT_EQ(dm.dmYResolution(), c.expected.second) << c.what;
  }
  std::vector<std::uint8_t> rec(kDevmodeSize);
  DevmodeView dm(rec.data());
  dm.set_dmPrintQuality(-4);
  SettleResolution(dm, nullptr);
  // Without device information the quality code is left as it was.
  EXPECT_EQ(dm.dmPrintQuality(), -4) << "no device information: unchanged";
}

struct BandCase {
  const char* what;
  std::int16_t orientation;
  std::optional<std::uint32_t> banding_flag, band_size;
  std::uint32_t width, height, count;
};

TEST_F(DeviceTest, BandGeometry) {
  // The page: 2272 x 3528 pixels at 600 dpi.
  const BandCase cases[] = {
      {"default band height", 1, std::nullopt, std::nullopt, 2272, 114, 31},
      {"stored band height", 1, std::nullopt, 500, 2272, 500, 8},
      {"stored 0 counts as absent", 1, std::nullopt, 0, 2272, 114, 31},
      {"band taller than the page", 1, std::nullopt, 5000, 2272, 3528, 1},
      {"one band per page", 1, 1, std::nullopt, 2272, 3528, 1},
      {"landscape columns", 2, std::nullopt, std::nullopt, 114, 2272, 31},
      {"landscape one band", 2, 1, std::nullopt, 3528, 2272, 1},
  };
  for (const auto& c : cases) {
    // Clearing the stored values keeps one case's band settings from leaking into the next.
    world.dwords.clear();
    if (c.banding_flag) world.dwords["APGI_DWBANDINGFLAG"] = *c.banding_flag;
    if (c.band_size) world.dwords["APGD_DWBANDHEIGHT"] = *c.band_size;
    Settings().set_dmOrientation(c.orientation);
    ASSERT_TRUE(Enable()) << c.what;
    const auto rec = Record();
    EXPECT_EQ(rec.bandWidth(), c.width) << c.what;
    EXPECT_EQ(rec.bandHeight(), c.height) << c.what;
    EXPECT_EQ(rec.bandCount(), c.count) << c.what;
    EXPECT_EQ(rec.stride(), 4 * c.width) << c.what;
    // Four bytes per pixel: the default band is 4 * 2272 * 114 = 1036032 bytes.
    EXPECT_EQ(rec.bandBytes(), 4 * c.width * c.height) << c.what;
    EXPECT_EQ(so->sizlBitmap.cx, static_cast<std::int32_t>(c.width)) << c.what;
    EXPECT_EQ(engine::SurfaceHooks(so), 0x2083u) << c.what;
    EXPECT_TRUE(engine::IsBandingSurface(so)) << c.what;
    Release();
  }
}

TEST_F(DeviceTest, ThreeThousandRowsMakeTwentySevenBands) {
  // 3000 rows at 600 dpi: printable length 3000 x 254 / 600 = 1270 (0.1 mm).
  Settings().paper().set_printable_length(1270);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(Record().pageExtent(), 3000u);
  EXPECT_EQ(Record().bandHeight(), 114u);
  // 3000 / 114 is 26.3, so 27 bands, the last one partly filled.
  EXPECT_EQ(Record().bandCount(), 27u);
}

TEST_F(DeviceTest, SurfaceNeedsAnEngineDevice) {
  ASSERT_TRUE(Enable(false));
  // Clearing the record's engine device makes DrvEnableSurface fail instead of building a surface.
  Record().set_engineDevice(nullptr);
  EXPECT_EQ(DrvEnableSurface(pdev), nullptr);
}

}  // namespace
}  // namespace vtx52::render::testing
