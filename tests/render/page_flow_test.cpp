// Documents, pages and bands: transform codes, state flags, band origins, failures, resets and
// the overlay mode at document start.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace vtx52::render::testing {
namespace {

using PageFlowTest = DriverTest;

// Collects each origin up to and including the -1, -1 end marker; a failed call stops early with
// the origins gathered so far, and the guard of 1000 calls stops a page that never ends.
std::vector<POINTL> RunBands(SURFOBJ* so) {
  std::vector<POINTL> origins;
  POINTL o;
  if (!DrvStartBanding(so, &o)) return origins;
  origins.push_back(o);
  for (int guard = 0; guard < 1000 && (o.x != -1 || o.y != -1); ++guard) {
    if (!DrvNextBand(so, &o)) break;
    origins.push_back(o);
  }
  return origins;
}

TEST_F(PageFlowTest, PortraitBandsRunCodeThreeOncePerBand) {
  ASSERT_TRUE(Enable());
  ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
  // After StartDoc only the job-started flag is set.
  EXPECT_EQ(Record().stateFlags(), DeviceRecordView::kStateJobStarted);
  ASSERT_EQ(DrvStartPage(so), 1);
  const auto origins = RunBands(so);
  const std::uint32_t count = Record().bandCount();
  // Besides one origin per band, 114 rows apart, the list holds one more origin at 114 x count and
  // the end marker: count + 2 entries.
  ASSERT_EQ(origins.size(), count + 2);
  for (std::uint32_t n = 0; n <= count; ++n) {
    EXPECT_EQ(origins[n].x, 0);
    EXPECT_EQ(origins[n].y, static_cast<std::int32_t>(114 * n));
  }
  EXPECT_EQ(origins.back().x, -1);
  EXPECT_EQ(origins.back().y, -1);
  EXPECT_EQ(Record().bandNumber(), 0u) << "the end resets the band number";
  std::vector<std::uint32_t> bands;
  // Code 3 must be sent once per band, numbered 1 to count in order.
  for (const auto& c : world.calls)
    if (c.code == 3) bands.push_back(c.band_number);
  ASSERT_EQ(bands.size(), count);
  for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(bands[i], i + 1);
  // All four progress flags stay set after the last band until EndDoc.
  EXPECT_EQ(Record().stateFlags(),
            DeviceRecordView::kStateJobStarted | DeviceRecordView::kStatePageStarted |
                DeviceRecordView::kStateBandingStarted | DeviceRecordView::kStateBandSent);
  // EndDoc sends code 4 once, closes the transform, clears its pointer and adds the doc-ended
  // flag.
  ASSERT_EQ(DrvEndDoc(so, 0), 1);
  EXPECT_EQ(world.Count(4), 1);
  EXPECT_EQ(world.closed, 1);
  EXPECT_EQ(Record().transform(), nullptr);
  EXPECT_TRUE(Record().stateFlags() & DeviceRecordView::kStateDocEnded);
}

TEST_F(PageFlowTest, LandscapeBandsWalkFromTheRightAndClampTheLast) {
  Settings().set_dmOrientation(2);
  ASSERT_TRUE(Enable());
  ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
  ASSERT_EQ(DrvStartPage(so), 1);
  const auto origins = RunBands(so);
  // 3528 = 30 x 114 + 108, so band 31 would start at x = -108; it is clamped to 0 and the fake
  // transform takes its 108 new columns from the left.
  const std::int32_t extent = static_cast<std::int32_t>(Record().pageExtent());  // 3528
  // 31 bands, the extra origin and the end marker.
  ASSERT_EQ(origins.size(), 33u);
  EXPECT_EQ(origins[0].x, extent - 114);
  EXPECT_EQ(origins[1].x, extent - 2 * 114);
  EXPECT_EQ(origins[30].x, 0) << "band 31 holds the last 108 columns, at the left edge";
  EXPECT_EQ(origins[31].x, 0);
  EXPECT_EQ(origins[32].x, -1);
}

TEST_F(PageFlowTest, SendPageSendsOneBandAndWhitensTheSurface) {
  // With APGI_DWBANDINGFLAG set, DrvSendPage sends the whole surface as band 1 in a single code-3
  // call.
  world.dwords["APGI_DWBANDINGFLAG"] = 1;
  ASSERT_TRUE(Enable());
  ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
  ASSERT_EQ(DrvStartPage(so), 1);
  // Zeroing one byte before the send shows the surface is refilled with 0xFF afterwards.
  static_cast<std::uint8_t*>(so->pvBits)[10] = 0;
  ASSERT_EQ(DrvSendPage(so), 1);
  EXPECT_EQ(world.calls.back().code, 3);
  EXPECT_EQ(world.calls.back().band_number, 1u);
  EXPECT_EQ(static_cast<std::uint8_t*>(so->pvBits)[10], 0xFF);
}

TEST_F(PageFlowTest, TwoDocumentsEachSendAJobHeader) {
  ASSERT_TRUE(Enable());
  // Each document must open its own transform and send code 1 with the job-started flag clear;
  // opened and closed both reaching 2 show each EndDoc closes its transform.
  for (int doc = 0; doc < 2; ++doc) {
    ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
    EXPECT_EQ(world.calls.back().code, 1);
    EXPECT_EQ(world.calls.back().state_flags & DeviceRecordView::kStateJobStarted, 0u)
        << "job start of document " << doc << " must see a fresh flag and send its header";
    ASSERT_EQ(DrvStartPage(so), 1);
    RunBands(so);
    ASSERT_EQ(DrvEndDoc(so, 0), 1);
  }
  EXPECT_EQ(world.opened, 2);
  EXPECT_EQ(world.closed, 2);
}

TEST_F(PageFlowTest, EntriesWithoutATransformFail) {
  ASSERT_TRUE(Enable());
  POINTL o;
  // Without StartDoc no transform is open, so every page, band and end entry returns 0.
  EXPECT_EQ(DrvStartPage(so), 0);
  EXPECT_EQ(DrvSendPage(so), 0);
  EXPECT_EQ(DrvStartBanding(so, &o), 0);
  EXPECT_EQ(DrvNextBand(so, &o), 0);
  EXPECT_EQ(DrvEndDoc(so, 0), 0);
}

TEST_F(PageFlowTest, AFailingCodeClosesTheTransformForTheRestOfTheDocument) {
  struct Case {
    std::int32_t code;
  };
  for (const Case c : {Case{1}, Case{2}, Case{3}}) {
    // A fresh world per case resets the call log and the open and close counters.
    world = FakeWorld{};
    world.fail_code = c.code;
    ASSERT_TRUE(Enable());
    const int started = DrvStartDoc(so, u"doc", 1);
    // A failing code 1 fails StartDoc, a failing 2 fails StartPage, and with 3 StartPage succeeds
    // but the first NextBand, which sends band 1, fails.
    EXPECT_EQ(started, c.code == 1 ? 0 : 1);
    const int page = DrvStartPage(so);
    EXPECT_EQ(page, c.code > 2 ? 1 : 0);
    POINTL o;
    if (c.code == 3) {
      ASSERT_EQ(DrvStartBanding(so, &o), 1);
      EXPECT_EQ(DrvNextBand(so, &o), 0);
    }
    // Whichever code failed, the transform is closed exactly once, its pointer cleared, and a
    // later StartPage returns 0.
    EXPECT_EQ(Record().transform(), nullptr) << c.code;
    EXPECT_EQ(world.closed, 1) << c.code;
    EXPECT_EQ(DrvStartPage(so), 0) << c.code;
    // Released before the next case so Enable makes a new device.
    Release();
  }
}

TEST_F(PageFlowTest, EndDocReportsAFailedJobEndButStillCloses) {
  world.fail_code = 4;
  ASSERT_TRUE(Enable());
  ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
  // Nonzero counters show that EndDoc zeroes them even when code 4 fails.
  Record().set_pageCounter(5);
  Record().set_pagesSinceCut(2);
  // The failed job end is reported as 0, but the transform is still closed and doc-ended is set.
  EXPECT_EQ(DrvEndDoc(so, 0), 0);
  EXPECT_EQ(world.closed, 1);
  EXPECT_EQ(Record().pageCounter(), 0u);
  EXPECT_EQ(Record().pagesSinceCut(), 0u);
  EXPECT_TRUE(Record().stateFlags() & DeviceRecordView::kStateDocEnded);
}

// A device reset between pages: the new device carries the document's state, no second job
// header is sent, and the transform never works on the released record.
void ResetBetweenPages(DriverTest& t, FakeWorld& world, bool rebind) {
  world.rebind_available = rebind;
  ASSERT_TRUE(t.Enable());
  ASSERT_EQ(DrvStartDoc(t.so, u"doc", 1), 1);
  ASSERT_EQ(DrvStartPage(t.so), 1);
  RunBands(t.so);
  // The old record gets values the reset must carry over: page counter 3, byte 100 of the command
  // buffer and a command length of 101.
  auto old = t.Record();
  old.set_pageCounter(3);
  old.commandBuffer()[100] = 0x5A;
  old.set_commandLength(101);
  const DHPDEV old_pdev = t.pdev;
  const HSURF old_surface = t.surface;
  // The second engine device shares the first one's table, and the new PDEV gets the same settings
  // and printer token.
  engine::EngineDevice new_device;
  new_device.table = t.engine_device.table;
  GDIINFO gi;
  DEVINFO di;
  DHPDEV fresh = DrvEnablePDEV(t.settings.data(), nullptr, 0, nullptr, sizeof gi, &gi, sizeof di,
                               &di, &new_device, u"VTX52", &t.printer_token);
  ASSERT_NE(fresh, nullptr);
  new_device.dhpdev = fresh;
  DrvCompletePDEV(fresh, &new_device);
  // Order as the engine resets: the new PDEV is enabled and completed, reset from the old one, and
  // only then is the old surface and PDEV disabled, so any later transform call still aimed at the
  // old record shows up in the record check below.
  ASSERT_EQ(DrvResetPDEV(old_pdev, fresh), 1);
  DrvDisableSurface(old_pdev);
  DrvDisablePDEV(old_pdev);
  t.pdev = fresh;
  t.surface = DrvEnableSurface(fresh);
  t.so = engine::EngLockSurface(t.surface);
  (void)old_surface;
  const auto rec = t.Record();
  EXPECT_EQ(rec.stateFlags() & DeviceRecordView::kStateJobStarted,
            DeviceRecordView::kStateJobStarted);
  EXPECT_EQ(rec.pageCounter(), 3u);
  EXPECT_EQ(rec.commandLength(), 101u);
  EXPECT_EQ(rec.commandBuffer()[100], 0x5A);
  ASSERT_NE(rec.transform(), nullptr);
  // Cleared so only calls made after the reset are checked.
  world.calls.clear();
  ASSERT_EQ(DrvStartDoc(t.so, u"doc", 1), 1);
  ASSERT_EQ(DrvStartPage(t.so), 1);
  RunBands(t.so);
  ASSERT_EQ(DrvEndDoc(t.so, 0), 1);
  for (const auto& c : world.calls) {
    // Every call must reach the new record, whether the fake rebinds its context or not, and code
    // 1 must see job-started already set.
    EXPECT_EQ(c.record, static_cast<const std::uint8_t*>(fresh)) << "code " << c.code;
    if (c.code == 1) {
      EXPECT_TRUE(c.state_flags & DeviceRecordView::kStateJobStarted) << "no second job header";
    }
  }
}

// With true the fake services offer rebind_transform; with false that hook is left unset.
TEST_F(PageFlowTest, ResetWithARebindingTransform) {
  ResetBetweenPages(*this, world, true);
}
TEST_F(PageFlowTest, ResetWithoutARebindingTransform) {
  ResetBetweenPages(*this, world, false);
}

struct OverlayCase {
  const char* what;
  std::uint32_t mode;
  std::int32_t variant;
  // The APGI_DWOVERLAYTYPE dword stored for the printer, or nothing when the printer has none.
  std::optional<std::uint32_t> stored;
  std::uint32_t expected_mode;
  std::int32_t expected_variant;
};

TEST_F(PageFlowTest, OverlayModeAtDocumentStart) {
  // Each case gives the settings' overlay mode and variant plus the stored dword, and the mode and
  // variant the record's copy of the settings must hold after StartDoc; mode 2 without the sign
  // bit passes through unchanged.
  const OverlayCase cases[] = {
      {"no overlay", 2, 1, std::nullopt, 2, 1},
      {"recording", 0x80000011, 1, 0x80000002, 0x80000001, 1},
      {"printing, stored type", 0x80000002, 1, 0x80000002, 0x80000002, 1},
      {"printing, no stored type", 0x80000012, 3, std::nullopt, 0x80000013, 2},
      {"stored type would record", 0x80000002, 2, 0x80000001, 0x80000003, 2},
      {"stored type without sign bit", 0x80000003, 1, 0x3, 0x80000003, 1},
  };
  for (const auto& c : cases) {
    // A fresh world per case so a dword stored for an earlier case is not read again.
    world = FakeWorld{};
    if (c.stored) world.dwords["APGI_DWOVERLAYTYPE"] = *c.stored;
    // Settings() returns a view over the same vector Enable later passes to the driver, so these
    // changes reach the new device.
    Settings().set_overlayMode(static_cast<std::int32_t>(c.mode));
    Settings().set_overlayVariant(c.variant);
    ASSERT_TRUE(Enable());
    ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(Record().devmode().overlayMode()), c.expected_mode)
        << c.what;
    EXPECT_EQ(Record().devmode().overlayVariant(), c.expected_variant) << c.what;
    Release();
  }
}

}  // namespace
}  // namespace vtx52::render::testing
