// The printer data store: types, missing values, access, and writers in several processes.
#include <sys/wait.h>
#include <unistd.h>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

// Each test gets a fresh store from TempState, so values never leak between tests.
class PrinterDataTest : public TempState {};

TEST_F(PrinterDataTest, StoresEachTypeAndReportsTheStoredSize) {
  auto p = AddAndOpen("label");
  const std::vector<std::uint8_t> blob = {1, 2, 3, 0, 5};
  ASSERT_TRUE(p.SetData("APUI_REGPOSITION", DataType::kBinary, blob));
  // A DWORD is stored as four bytes, lowest byte first: 0x01020304 reads back as {4, 3, 2, 1}.
  ASSERT_TRUE(p.SetDword("APUI_BSCALING", 0x01020304));
  // The text is given without a terminator; the store adds one, so three bytes come back as four.
  ASSERT_TRUE(
      p.SetData("APUI_DRVHELPNAME", DataType::kSz, std::vector<std::uint8_t>{'a', '.', 'h'}));

  auto v = p.GetData("APUI_REGPOSITION");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, DataType::kBinary);
  EXPECT_EQ(v->bytes, blob);
  v = p.GetData("apui_bscaling");  // names ignore case
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, DataType::kDword);
  EXPECT_EQ(v->bytes, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  // Text is stored with its terminating zero.
  EXPECT_EQ(p.GetData("APUI_DRVHELPNAME")->bytes, (std::vector<std::uint8_t>{'a', '.', 'h', 0}));

  // The buffer form reports the stored size even when the buffer is too small. A 5-byte value read
  // into 3 bytes gives kMoreData and size 5, and the buffer is left untouched, so the caller can
  // retry with a buffer of that size.
  std::uint8_t small[3] = {9, 9, 9};
  auto read = p.GetData("APUI_REGPOSITION", small);
  EXPECT_EQ(read.error, Error::kMoreData);
  EXPECT_EQ(read.size, 5u);
  EXPECT_EQ(small[0], 9);  // nothing copied
  // With room to spare, the five bytes are copied and the size is still 5; bytes past the value
  // are not checked.
  std::uint8_t big[8] = {};
  read = p.GetData("APUI_REGPOSITION", big);
  EXPECT_EQ(read.error, Error::kNone);
  EXPECT_EQ(read.size, 5u);
  EXPECT_EQ(big[4], 5);

  // Three distinct names were set, so three are listed.
  EXPECT_EQ(p.DataNames().size(), 3u);
}

// A DWORD of 0 is a stored value. Only a name never set, or one deleted, reads as missing.
TEST_F(PrinterDataTest, MissingIsNotZero) {
  auto p = AddAndOpen("label");
  ASSERT_TRUE(p.SetDword("APUI_BSCALING", 0));
  EXPECT_TRUE(p.GetData("APUI_BSCALING"));
  EXPECT_FALSE(p.GetData("APUI_BUTILITY"));
  EXPECT_EQ(p.last_error().code, Error::kNotFound);
  std::uint8_t buf[4];
  EXPECT_EQ(p.GetData("APUI_BUTILITY", buf).error, Error::kNotFound);

  // Deleting the same name twice fails the second time with kNotFound.
  ASSERT_TRUE(p.DeleteData("APUI_BSCALING"));
  EXPECT_FALSE(p.GetData("APUI_BSCALING"));
  EXPECT_FALSE(p.DeleteData("APUI_BSCALING"));
  EXPECT_EQ(p.last_error().code, Error::kNotFound);
}

// Each refused write must leave the earlier value of 7, as {7, 0, 0, 0}. The refusals are a DWORD
// of three bytes, the numeric type 2, an empty name and a name with a line break.
TEST_F(PrinterDataTest, RefusesBadValuesAndKeepsTheStoredOne) {
  auto p = AddAndOpen("label");
  ASSERT_TRUE(p.SetDword("APUI_BSCALING", 7));
  const std::vector<std::uint8_t> three = {1, 2, 3};
  EXPECT_FALSE(p.SetData("APUI_BSCALING", DataType::kDword, three));
  EXPECT_EQ(p.last_error().code, Error::kInvalidArgument);
  EXPECT_FALSE(p.SetData("APUI_BSCALING", static_cast<DataType>(2), three));
  EXPECT_FALSE(p.SetData("", DataType::kBinary, three));
  EXPECT_FALSE(p.SetData("bad\nname", DataType::kBinary, three));
  EXPECT_EQ(p.GetData("APUI_BSCALING")->bytes, (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

// A kUse handle may read, but writing, deleting and setting the default devmode are all refused.
TEST_F(PrinterDataTest, WritingNeedsAnAdministrationHandle) {
  AddAndOpen("label").SetDword("APUI_BSCALING", 1);
  auto use = spooler_->OpenPrinter("label", Access::kUse);
  ASSERT_TRUE(use);
  EXPECT_TRUE(use->GetData("APUI_BSCALING"));
  EXPECT_FALSE(use->SetDword("APUI_BSCALING", 2));
  EXPECT_EQ(use->last_error().code, Error::kAccessDenied);
  EXPECT_FALSE(use->DeleteData("APUI_BSCALING"));
  EXPECT_FALSE(use->SetDefaultDevmode(std::nullopt));
  EXPECT_EQ(use->GetData("APUI_BSCALING")->bytes[0], 1);
}

// Values belong to one printer. After that printer is deleted, the old handle gets kNotFound, and
// a printer added again under the same name starts with no values.
TEST_F(PrinterDataTest, ValuesGoWithTheirPrinter) {
  auto p = AddAndOpen("label");
  auto q = AddAndOpen("other");
  ASSERT_TRUE(p.SetDword("APUI_BSCALING", 1));
  EXPECT_FALSE(q.GetData("APUI_BSCALING"));
  ASSERT_TRUE(spooler_->DeletePrinter("label"));
  EXPECT_FALSE(p.SetDword("APUI_BSCALING", 2));
  EXPECT_EQ(p.last_error().code, Error::kNotFound);
  ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  EXPECT_FALSE(p.GetData("APUI_BSCALING"));  // a new printer starts empty
}

TEST_F(PrinterDataTest, DefaultDevmodeIsStoredWhole) {
  auto p = AddAndOpen("label");
  // The record holds bytes 0..255 repeated, so any reordering or truncation would show when it is
  // compared whole.
  std::vector<std::uint8_t> record(1384);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(p.SetDefaultDevmode(record));
  EXPECT_EQ(p.GetInfo()->devmode, record);
  // nullopt removes the stored record rather than storing an empty one.
  ASSERT_TRUE(p.SetDefaultDevmode(std::nullopt));
  EXPECT_FALSE(p.GetInfo()->devmode);
  auto driver = p.GetDriver();
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->driver_path, "/opt/vtx52/libvtx52gi.so");
}

// The language monitor is a file of the driver's own directory, never a path.
TEST_F(PrinterDataTest, DriverNamesItsLanguageMonitorByFileName) {
  auto printer = AddAndOpen("label");
  ASSERT_TRUE(spooler_->AddDriver(
      {"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", "", "libvtx52lm.so"}));
  EXPECT_EQ(printer.GetDriver()->monitor_name, "libvtx52lm.so");
  // A relative path, an absolute path and ".." are each refused with kInvalidArgument. The monitor
  // name stored earlier is kept.
  for (const char* bad : {"../lib/evil.so", "/tmp/evil.so", ".."}) {
    EXPECT_FALSE(
        spooler_->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", "", bad}));
    EXPECT_EQ(spooler_->last_error().code, Error::kInvalidArgument) << bad;
  }
  EXPECT_EQ(printer.GetDriver()->monitor_name, "libvtx52lm.so");
}

// Two processes write many values of one printer at the same time; none may be lost.
TEST_F(PrinterDataTest, ConcurrentWritersLoseNothing) {
  // Two forked children each open their own Spooler on the same state directory and write through
  // separate handles.
  AddAndOpen("label");
  constexpr int kWrites = 150;
  const auto state = dir_ / "state";
  // Each writer sets 150 values of its own and overwrites one shared value per tag. The exit codes
  // 10 to 13 tell which step failed, and _exit ends the child without running the atexit handlers
  // or static destructors it copied from the test process.
  auto writer = [&](char tag) {
    SpoolerOptions options;
    options.state_dir = state;
    auto spooler = Spooler::Open(options);
    if (!spooler) _exit(10);
    auto p = spooler->OpenPrinter("label", Access::kAdminister);
    if (!p) _exit(11);
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = std::string("V_") + tag + std::to_string(i);
      if (!p->SetDword(name, static_cast<std::uint32_t>(i))) _exit(12);
      if (!p->SetDword(std::string("SHARED_") + tag, static_cast<std::uint32_t>(i))) _exit(13);
    }
    _exit(0);
  };
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    // The child never returns from writer, so only the parent goes on to fork the second child and
    // to wait.
    if (children[c] == 0) writer(static_cast<char>('A' + c));
  }
  // Both children must exit normally with status 0 before the values are checked.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  auto p = spooler_->OpenPrinter("label", Access::kUse);
  for (char tag : {'A', 'B'}) {
    for (int i = 0; i < kWrites; ++i) {
      auto v = p->GetData(std::string("V_") + tag + std::to_string(i));
      ASSERT_TRUE(v) << tag << i;
      EXPECT_EQ(v->bytes[0], static_cast<std::uint8_t>(i));
    }
    // The shared value must hold the last write of its writer, i = 149, which is kWrites - 1.
    EXPECT_EQ(p->GetData(std::string("SHARED_") + tag)->bytes[0], kWrites - 1);
  }
}

}  // namespace
}  // namespace vtx52::platform
