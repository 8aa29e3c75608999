// One device of the driver with its band surface, made the way the engine makes one.
#pragma once

#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render::testing {

struct DriverDevice {
  engine::EngineDevice engine_device;
  GDIINFO gdi;
  DEVINFO dev;
  DHPDEV pdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;

  // The device record keeps the address of engine_device: a device is never moved.
  bool Create(const std::uint8_t* devmode, void* printer) {
    engine::DRVENABLEDATA data;
    if (!DrvEnableDriver(0x20000, sizeof data, &data)) return false;
    engine_device.table = {data.pdrvfn, data.c};
    pdev = DrvEnablePDEV(devmode, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                         &engine_device, u"VTX52", printer);
    if (!pdev) return false;
    engine_device.dhpdev = pdev;
    DrvCompletePDEV(pdev, &engine_device);
    return true;
  }
  bool EnableSurface() {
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
};

}  // namespace vtx52::render::testing
