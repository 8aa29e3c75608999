// A driver device made the way the engine makes one, over the fake services.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "driver_device.h"
#include "fake_services.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render::testing {

class DriverTest : public ::testing::Test, public DriverDevice {
 public:
  void SetUp() override { Install(); }
  void TearDown() override {
    Release();
    SetDriverServices({});
  }
  void Install() { SetDriverServices(world.Services()); }

  // A settings record the test may change before Enable().
  DevmodeView Settings() {
    if (settings.empty()) {
      settings.resize(kDevmodeSize);
      FillTestDevmode(DevmodeSpan(settings.data(), kDevmodeSize));
    }
    return DevmodeView(settings.data());
  }

  // Creates the device (and its surface); false when the driver refuses.
  bool Enable(bool with_surface = true) {
    Install();
    Settings();
    if (!Create(settings.data(), &printer_token)) return false;
    return !with_surface || EnableSurface();
  }

  DeviceRecordView Record() const { return DeviceRecordView(static_cast<std::uint8_t*>(pdev)); }

  FakeWorld world;
  std::vector<std::uint8_t> settings;
  int printer_token = 0;
};

}  // namespace vtx52::render::testing
