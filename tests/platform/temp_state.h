// A fresh state directory per test, removed afterwards, and a spooler opened on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vtx52/platform/spooler.h"

namespace vtx52::platform::testing {

// Gives platform tests a fresh temporary state folder and a spooler on it. MakeTempDir creates a
// unique folder under the system temp path and returns an empty path if mkdtemp fails. TempState's
// SetUp opens a spooler there as the current identity and registers one driver, which AddAndOpen
// then names when it adds and opens printers. TearDown drops the spooler before removing the
// folder.
inline std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

class TempState : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    spooler_ = OpenAs(Identity::Current());
    ASSERT_TRUE(spooler_);
    ASSERT_TRUE(spooler_->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
  }
  void TearDown() override {
    // The spooler is reset first so it lets go of the store before its folder is deleted. The
    // error_code overload makes a failed removal silent instead of throwing.
    spooler_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Each call opens another Spooler on the same folder with the given identity, admin group and
  // write chunk, so one test can act as several users on one store.
  std::optional<Spooler> OpenAs(Identity identity, std::string admin_group = {},
                                std::size_t chunk = 0) {
    SpoolerOptions options;
    options.state_dir = dir_ / "state";
    options.identity = std::move(identity);
    options.admin_group = std::move(admin_group);
    options.max_write_chunk = chunk;
    return Spooler::Open(options);
  }
  PrinterHandle AddAndOpen(const std::string& name,
                           const std::string& port = "null:", Access access = Access::kAdminister) {
    // EXPECT rather than ASSERT is used because this helper returns a value, and ASSERT only works
    // in functions returning void.
    EXPECT_TRUE(spooler_->AddPrinter(name, port, "Brightlane BLX-7700C"))
        << spooler_->last_error().message;
    auto handle = spooler_->OpenPrinter(name, access);
    EXPECT_TRUE(handle) << spooler_->last_error().message;
    return std::move(*handle);
  }

  std::filesystem::path dir_;
  std::optional<Spooler> spooler_;
};

}  // namespace vtx52::platform::testing
