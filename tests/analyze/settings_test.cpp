// The status monitor's settings kept by the analysis library: wake-up modes in the user's
// configuration file, the window position in the printer data store, the access check and
// the driver directory.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../platform/temp_state.h"
#include "vtx52/analyze/analysis_api.h"

namespace vtx52::analyze {
namespace {

// Fixture giving each test its own library state and user configuration inside the temporary
// directory, with two printers, one of whose names contains ']' and '='.
class MonitorSettings : public platform::testing::TempState {
 protected:
  void SetUp() override {
    TempState::SetUp();
    ::setenv("VTX52_STATE_DIR", (dir_ / "state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    AddAndOpen("label");
    AddAndOpen("odd]name=x");
  }
  // The variables are cleared before the base teardown, so a later test never inherits paths into
  // a directory that has been removed.
  void TearDown() override {
    ::unsetenv("VTX52_STATE_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    TempState::TearDown();
  }
  // Reads the whole configuration file. If the file does not exist yet, nothing is streamed and
  // the result is an empty string.
  std::string ConfigText() const {
    std::ifstream in(dir_ / "config" / "vtx52" / "status-monitor.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(MonitorSettings, WakeUpModesRoundTripPerPrinter) {
  struct Case {
    std::uint32_t start, topmost, display;
    int byte;
  };
  // The expected byte is a sum of the shown cases: 1 for start 40009, 2 for topmost 2013, and 4, 8
  // for display 40011, 40012. For example, the last case is 1+2+8=11.
  const Case cases[] = {{40008, 0, 40010, 0}, {40009, 0, 40010, 1}, {40008, 2013, 40010, 2},
                        {40008, 0, 40011, 4}, {40008, 0, 40012, 8}, {40009, 2013, 40012, 11}};
  std::uint32_t a = 0, b = 0, c = 0;
  // Reading before any write reports 0 rather than defaults.
  EXPECT_EQ(GetWakeUpModeRegistratop("label", &a, &b, &c), 0) << "nothing stored yet";
  for (const auto& m : cases) {
    ASSERT_EQ(SetWakeUpModeRegistratop("label", m.start, m.topmost, m.display), 1);
    ASSERT_EQ(GetWakeUpModeRegistratop("label", &a, &b, &c), 1);
    EXPECT_EQ(a, m.start);
    EXPECT_EQ(b, m.topmost);
    EXPECT_EQ(c, m.display);
    // The file keeps only the combined byte, not the three values.
    EXPECT_NE(ConfigText().find("WakeupMode=" + std::to_string(m.byte)), std::string::npos);
  }
  // A second printer, whose name needs escaping, gets a section of its own.
  ASSERT_EQ(SetWakeUpModeRegistratop("odd]name=x", 40009, 0, 40011), 1);
  // Writing the second printer must leave label's values from the last loop case (40009, 40012)
  // intact.
  ASSERT_EQ(GetWakeUpModeRegistratop("label", &a, &b, &c), 1);
  EXPECT_EQ(a, 40009u);
  EXPECT_EQ(c, 40012u);
  ASSERT_EQ(GetWakeUpModeRegistratop("odd]name=x", &a, &b, &c), 1);
  EXPECT_EQ(c, 40011u);
  // In the section header, the printer name follows a backslash, with ']' and '=' written as %5D
  // and %3D so they cannot end the header or start a value.
  EXPECT_NE(ConfigText().find("[Brightlane BLX-7700C\\odd%5Dname%3Dx]"), std::string::npos);
  // An unknown printer is refused with 0.
  EXPECT_EQ(SetWakeUpModeRegistratop("no such printer", 40009, 0, 40010), 0);
}

TEST_F(MonitorSettings, ADamagedValueIsNotAMode) {
  std::filesystem::create_directories(dir_ / "config" / "vtx52");
  std::ofstream(dir_ / "config" / "vtx52" / "status-monitor.ini")
      << "[Brightlane BLX-7700C\\label]\nWakeupMode=300\n";
  std::uint32_t a = 0, b = 0, c = 0;
  // A stored 300 matches no combination, so the read fails instead of returning a mode.
  EXPECT_EQ(GetWakeUpModeRegistratop("label", &a, &b, &c), 0);
  ASSERT_EQ(SetWakeUpModeRegistratop("label", 40009, 0, 40010), 1);
  EXPECT_EQ(GetWakeUpModeRegistratop("label", &a, &b, &c), 1);
  // Writing replaces the damaged value with the byte for 40009/0/40010, which is 1.
  EXPECT_EQ(ConfigText(), "[Brightlane BLX-7700C\\label]\nWakeupMode=1\n");
}

TEST_F(MonitorSettings, WindowPositionInThePrinterDataStore) {
  // Sixteen bytes stored and compared as one opaque block.
  const std::uint8_t position[16] = {10, 0, 0, 0, 20, 0, 0, 0, 200, 1, 0, 0, 44, 1, 0, 0};
  std::uint8_t back[16] = {};
  EXPECT_EQ(GetWindowPoint("label", back, sizeof back), 0) << "nothing stored yet";
  ASSERT_EQ(SetWindowPoint("label", 3, position, sizeof position), 1);
  ASSERT_EQ(GetWindowPoint("label", back, sizeof back), 1);
  EXPECT_EQ(std::memcmp(back, position, sizeof back), 0);
  std::uint8_t small[8] = {};
  // A buffer shorter than the stored 16 bytes gets 0, not a truncated copy.
  EXPECT_EQ(GetWindowPoint("label", small, sizeof small), 0);
  // Value type 3 is accepted above; 99 is not.
  EXPECT_EQ(SetWindowPoint("label", 99, position, sizeof position), 0) << "no such value type";
  auto stored = spooler_->OpenPrinter("label", platform::Access::kUse)->GetData("APSM_WINPOSITION");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bytes.size(), 16u);
}

TEST_F(MonitorSettings, AccessAndDriverDirectory) {
  EXPECT_EQ(CheckAccess("label"), 1);
  EXPECT_EQ(CheckAccess("no such printer"), 0);
  std::uint32_t size = 0;
  // A null buffer reports the needed size, which includes the terminating NUL: 11 for
  // "/opt/vtx52".
  EXPECT_EQ(GetDriverFilePath("label", nullptr, 0, &size), 0);
  EXPECT_EQ(size, sizeof "/opt/vtx52");
  char buffer[64] = {};
  char tiny[4] = {};
  // Too small a buffer fails and leaves the first byte empty.
  EXPECT_EQ(GetDriverFilePath("label", tiny, sizeof tiny, &size), 0);
  EXPECT_EQ(tiny[0], 0);
  ASSERT_EQ(GetDriverFilePath("label", buffer, sizeof buffer, &size), 1);
  EXPECT_STREQ(buffer, "/opt/vtx52");
}

}  // namespace
}  // namespace vtx52::analyze
