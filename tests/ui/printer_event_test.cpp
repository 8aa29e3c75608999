// The printer event: what installation stores, value by value, and the connection event.
#include <cstdlib>

#include "../platform/temp_state.h"
#include "dif_fixture.h"
#include "vtx52/devinfo.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"
#include "vtx52/ui/printer_event.h"

namespace vtx52::ui {
namespace {

namespace names = settings::names;
using platform::Access;
using platform::DataType;

class PrinterEventTest : public platform::testing::TempState {
 protected:
  void SetUp() override {
    TempState::SetUp();
    ::setenv("VTX52_STATE_DIR", (dir_ / "state").c_str(), 1);
    fixture_ = vtx52::testing::DifFixture::Standard();
    // Scalar 2026 is what kPaperNum is filled from. Setting it to 2 separates the stored value
    // from the four records that kPaperInfo still receives.
    fixture_.SetScalar(2026, 2);  // fewer than the four papers of the table
    dif_.emplace(fixture_, dir_);
    // The driver's help path ends in vtx52sh.html, and that file name is what installation stores
    // as kDriverHelpName.
    ASSERT_TRUE(spooler_->AddDriver(
        {"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", "/opt/vtx52/doc/vtx52sh.html"}));
    ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  }
  void TearDown() override {
    dif_.reset();
    ::unsetenv("VTX52_STATE_DIR");
    TempState::TearDown();
  }
  // The printer is opened with use access.
  platform::PrinterHandle Open() { return *spooler_->OpenPrinter("label", Access::kUse); }

  vtx52::testing::DifFixture fixture_;
  std::optional<vtx52::testing::ScopedDifFile> dif_;
};

std::uint32_t Dif(std::uint32_t id) {
  const auto di = devinfo::DeviceInfo::Open();
  // Each call reopens the device information. A missing file or id gives 0xDEADBEEF, so a stored
  // zero cannot match a value that is absent.
  return di ? di->Scalar(id).value_or(0xDEADBEEF) : 0xDEADBEEF;
}

TEST_F(PrinterEventTest, InstallationFillsTheStoreFromTheDeviceInformation) {
  // Initialization reports success as 1.
  ASSERT_EQ(DrvPrinterEvent("label", kPrinterEventInitialize, 0, 0), 1);
  auto p = Open();

  struct FromDif {
    const char* name;
    std::uint32_t id;
  } dwords[] = {
      {names::kRasterSkipFlag, 2000},
      {names::kDriverCommandFlag, 2001},
      {names::kBandHeight, 2015},
      {names::kMassDotCountBlockNum, 2016},
      {names::kMassDotCountBlockUnit, 2017},
      {names::kPeakDotCountBlockNum, 2018},
      {names::kPeakDotCountBlockUnit, 2019},
      {names::kCutStopPosition, 2020},
      {names::kCutPosition, 2021},
      {names::kStretchModeIgnoreFlag, 2011},
      {names::kSleepTimer, 2004},
      {names::kScaling, 2005},
      {names::kPrintLayout, 2006},
      {names::kUtility, 2008},
      {names::kRegPositionBk, 2009},
      {names::kAutoCutter, 2007},
      {names::kMcc4DeviceFlag, 2010},
      {names::kInkWsResetFlag, 2012},
      {names::kPaperSupCount, 2024},
      {names::kPaperUserMax, 2025},
      {names::kPaperNum, 2026},
      {names::kEntrySetDefaultNum, 2027},
      {names::kEntrySetNum, 2028},
      {names::kEntrySetMaxNum, 2029},
  };
  // Each of these values must be stored as a dword equal to the device information's scalar with
  // the listed id.
  for (const auto& d : dwords) {
    auto v = p.GetData(d.name);
    ASSERT_TRUE(v) << d.name;
    EXPECT_EQ(v->type, DataType::kDword) << d.name;
    EXPECT_EQ(settings::ReadPrinterDword(p, d.name), Dif(d.id)) << d.name;
  }
  EXPECT_EQ(settings::ReadPrinterDword(p, names::kPaperNum), 2u);  // the value, not the count
  // kButtonFlags is the scalar 2013 with bit 0x100 added. kBlockSkipFlag is always stored as 1,
  // and kStatusMonitorStartFlag is stored as 0: it is present, not missing.
  EXPECT_EQ(settings::ReadPrinterDword(p, names::kButtonFlags), Dif(2013) | 0x100);
  EXPECT_EQ(settings::ReadPrinterDword(p, names::kBlockSkipFlag), 1u);
  EXPECT_EQ(settings::ReadPrinterDword(p, names::kStatusMonitorStartFlag), 0u);
  EXPECT_TRUE(p.GetData(names::kStatusMonitorStartFlag));

  struct Zeros {
    const char* name;
    std::size_t size;
  } blocks[] = {{names::kRegPosition, 12},
                {names::kMcc4DutyParam, 4},
                {names::kReceiptColorMessage, 8},
                {names::kHeadShadingData, 1},
                {names::kEntrySet, 13880}};
  // Each of these blocks must exist as binary data of exactly the listed size, filled with zeros.
  for (const auto& b : blocks) {
    auto v = p.GetData(b.name);
    ASSERT_TRUE(v) << b.name;
    EXPECT_EQ(v->type, DataType::kBinary);
    EXPECT_EQ(v->bytes, std::vector<std::uint8_t>(b.size, 0)) << b.name;
  }

  // Every paper of the table, as the device information reports it.
  const auto di = devinfo::DeviceInfo::Open();
  std::vector<std::uint8_t> papers(4 * kPaperRecordSize);
  // With 0 as its last argument, DifmGetPaperInfo fills the buffer and returns four records. The
  // stored kPaperInfo must match it byte for byte.
  ASSERT_EQ(DifmGetPaperInfo(di->handle(), papers.data(), 0), 4u);
  EXPECT_EQ(p.GetData(names::kPaperInfo)->bytes, papers);

  // The media in use, packed: [used, free, used] is stored as two records.
  auto media = settings::ReadMediaList(p);
  ASSERT_TRUE(media);
  ASSERT_EQ(media->size(), 2u);
  EXPECT_EQ((*media)[0], fixture_.media_slots[0]);
  EXPECT_EQ((*media)[1], fixture_.media_slots[2]);

  // The help file's name, with its terminating zero.
  auto help = p.GetData(names::kDriverHelpName);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->type, DataType::kSz);
  // Thirteen bytes: the twelve letters of vtx52sh.html plus the terminating zero.
  EXPECT_EQ(std::string(help->bytes.begin(), help->bytes.end()), std::string("vtx52sh.html", 13));

  // The default job settings.
  std::array<std::uint8_t, kDevmodeSize> expected{};
  // The expected record is built from the same printer after installation has filled its store.
  ASSERT_TRUE(settings::MakeDefaultDevmode(expected, &p));
  auto info = p.GetInfo();
  ASSERT_TRUE(info->devmode);
  EXPECT_EQ(*info->devmode, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

TEST_F(PrinterEventTest, ReinstallingRestoresTheDefaults) {
  ASSERT_EQ(DrvPrinterEvent("label", kPrinterEventInitialize, 0, 0), 1);
  auto admin = *spooler_->OpenPrinter("label", Access::kAdminister);
  // kButtonFlags is changed through an administering handle. Initializing again must overwrite it
  // with the installation value rather than keep the edit.
  ASSERT_TRUE(admin.SetDword(names::kButtonFlags, 0));
  ASSERT_EQ(DrvPrinterEvent("label", kPrinterEventInitialize, 0, 0), 1);
  EXPECT_EQ(settings::ReadPrinterDword(admin, names::kButtonFlags), Dif(2013) | 0x100);
}

// A caller with a store of its own fills it without the environment naming it.
TEST_F(PrinterEventTest, InitializeTakesTheStoreItIsGiven) {
  ::setenv("VTX52_STATE_DIR", (dir_ / "elsewhere").c_str(), 1);
  ASSERT_TRUE(InitializePrinter(*spooler_, "label"));
  EXPECT_EQ(settings::ReadPrinterDword(Open(), names::kButtonFlags), Dif(2013) | 0x100);
  EXPECT_FALSE(InitializePrinter(*spooler_, "nobody"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
}

TEST_F(PrinterEventTest, FailuresReportZero) {
  EXPECT_EQ(DrvPrinterEvent("nobody", kPrinterEventInitialize, 0, 0), 0);
  // A null printer name also reports 0.
  EXPECT_EQ(DrvPrinterEvent(nullptr, kPrinterEventInitialize, 0, 0), 0);

  // Without the device information nothing is stored, not even the default settings.
  ::setenv("VTX52_DIF_PATH", (dir_ / "missing.dif").c_str(), 1);
  EXPECT_EQ(DrvPrinterEvent("label", kPrinterEventInitialize, 0, 0), 0);
  // Without the device information, the printer ends up with no default record and no data values
  // at all.
  EXPECT_FALSE(Open().GetInfo()->devmode);
  EXPECT_TRUE(Open().DataNames().empty());
}

TEST_F(PrinterEventTest, MissingHelpFileFailsAfterTheValues) {
  // The driver is added again under the same name, this time with an empty help path.
  ASSERT_TRUE(spooler_->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
  EXPECT_EQ(DrvPrinterEvent("label", kPrinterEventInitialize, 0, 0), 0);
  auto p = Open();
  // Nothing is undone on failure, so the values written before the help name remain in the store.
  EXPECT_TRUE(p.GetData(names::kPaperNum));  // what was written stays
  EXPECT_FALSE(p.GetData(names::kDriverHelpName));
}

TEST_F(PrinterEventTest, OtherEventsSucceedWithoutWork) {
  // The delete event and an unknown event code both report 1 and write nothing.
  EXPECT_EQ(DrvPrinterEvent("label", kPrinterEventDelete, 0, 0), 1);
  EXPECT_EQ(DrvPrinterEvent("label", 99, 0, 0), 1);
  EXPECT_TRUE(Open().DataNames().empty());
}

// The connection event works once per process; the first success uses it up.
TEST_F(PrinterEventTest, AddConnectionRunsOncePerProcess) {
  // A failed connection event does not use up the once-per-process run. The first success does,
  // and after it the event reports 0.
  EXPECT_EQ(DrvPrinterEvent("nobody", kPrinterEventAddConnection, 0, 0), 0);
  EXPECT_EQ(DrvPrinterEvent("label", kPrinterEventAddConnection, 0, 0), 1);
  EXPECT_EQ(DrvPrinterEvent("label", kPrinterEventAddConnection, 0, 0), 0);
}

}  // namespace
}  // namespace vtx52::ui
