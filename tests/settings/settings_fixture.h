// A state directory with one installed-looking printer and a device information file built for
// the test: the ground every settings test stands on.
#pragma once

#include "../platform/temp_state.h"
#include "dif_fixture.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::settings::testing {

class SettingsTest : public platform::testing::TempState {
 protected:
  void SetUp() override {
    TempState::SetUp();
    fixture_ = vtx52::testing::DifFixture::Standard();
    printer_.emplace(AddAndOpen("label"));
  }
  void TearDown() override {
    printer_.reset();
    dif_.reset();
    TempState::TearDown();
  }
  // Writes the fixture's device information file; call after changing fixture_.
  void UseDif() {
    dif_.reset();
    dif_.emplace(fixture_, dir_);
  }
  // Stores the fixture's papers as the printer's paper list.
  void StorePapers() {
    std::vector<PaperRecord> papers(fixture_.papers.begin(), fixture_.papers.end());
    ASSERT_TRUE(WritePaperList(*printer_, papers));
  }
  std::array<std::uint8_t, kDevmodeSize> DefaultRecord() {
    std::array<std::uint8_t, kDevmodeSize> r{};
    EXPECT_TRUE(MakeDefaultDevmode(r, &*printer_));
    return r;
  }

  vtx52::testing::DifFixture fixture_;
  std::optional<vtx52::testing::ScopedDifFile> dif_;
  std::optional<platform::PrinterHandle> printer_;
};

}  // namespace vtx52::settings::testing
