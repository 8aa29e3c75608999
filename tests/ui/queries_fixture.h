// A printer "label" with the test device information, its paper list stored and default job
// settings set: the ground of the driver query tests.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "settings_fixture.h"
#include "vtx52/utf16.h"

namespace vtx52::ui::testing {

using Record = std::array<std::uint8_t, kDevmodeSize>;

// Another driver's record: a private part of another size.
inline Record ForeignRecord(const Record& ours) {
  Record r = ours;
  DevmodeView(r.data()).set_dmDriverExtra(100);
  return r;
}
inline Record UnsignedRecord(const Record& ours) {
  Record r = ours;
  r[DevmodeView::k_signature] = 'Q';
  return r;
}

class QueriesTest : public settings::testing::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The entry points that take a printer name look it up in the default state directory.
    ::setenv("VTX52_STATE_DIR", (dir_ / "state").c_str(), 1);
    fixture_.values[1000] = {48, Utf16Slot("Automatic", 48)};           // bin names
    fixture_.values[1012] = {4, {1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}};  // pages per side
    UseDif();
    StorePapers();
    default_ = DefaultRecord();
    ASSERT_TRUE(printer_->SetDefaultDevmode(std::span<const std::uint8_t>(default_)));
  }
  void TearDown() override {
    ::unsetenv("VTX52_STATE_DIR");
    SettingsTest::TearDown();
  }

  static std::vector<std::uint8_t> Utf16Slot(const std::string& text, std::size_t bytes) {
    auto units = Utf8ToUtf16Le(text);
    units.resize(bytes, 0);
    return units;
  }
  std::vector<std::uint8_t> StoredDefault() const { return *printer_->GetInfo()->devmode; }

  Record default_{};
};

}  // namespace vtx52::ui::testing
