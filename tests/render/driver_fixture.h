// A driver device made the way the engine makes one, over the fake services.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "fake_services.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render::testing {

class DriverTest : public ::testing::Test {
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
    engine::DRVENABLEDATA data;
    if (!DrvEnableDriver(0x20000, sizeof data, &data)) return false;
    engine_device.table = {data.pdrvfn, data.c};
    pdev = DrvEnablePDEV(settings.data(), nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                         &engine_device, u"VTX52", &printer_token);
    if (!pdev) return false;
    engine_device.dhpdev = pdev;
    DrvCompletePDEV(pdev, &engine_device);
    if (!with_surface) return true;
    surface = DrvEnableSurface(pdev);
    so = surface ? engine::EngLockSurface(surface) : nullptr;
    return so != nullptr;
  }

  void Release() {
    if (surface) DrvDisableSurface(pdev);
    if (pdev) DrvDisablePDEV(pdev);
    surface = nullptr;
    pdev = nullptr;
    so = nullptr;
  }

  DeviceRecordView Record() const { return DeviceRecordView(static_cast<std::uint8_t*>(pdev)); }

  FakeWorld world;
  std::vector<std::uint8_t> settings;
  int printer_token = 0;
  engine::EngineDevice engine_device;
  GDIINFO gdi;
  DEVINFO dev;
  DHPDEV pdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;
};

}  // namespace vtx52::render::testing
