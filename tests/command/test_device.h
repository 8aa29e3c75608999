// A device record built by hand for a page shape, and a printer of the driver in a fresh store:
// what the command transform needs, shared by its tests and its benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vtx52/device_record.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::command::testing {

// What a test page looks like: its job settings, paper and band geometry.
struct JobShape {
  bool portrait = true;
  bool mono = false;
  std::int16_t dpi = 600;
  std::uint32_t planeCount = 4;
  std::uint32_t paperKind = 1;
  std::uint32_t top = 30, bottom = 30, left = 27;  // 0.1 mm
  // 0: the narrowest width whose dots round to the line width's 64-dot line.
  std::uint32_t printableWidth = 0;
  // Surface: printer line width L (portrait: band width; landscape: band height), lines per
  // full band and the page extent in printer lines.
  std::uint32_t lineWidth = 256;
  std::uint32_t bandLines = 16;
  std::uint32_t extent = 40;
  std::uint32_t printableLength = 1000;  // 0.1 mm: the paper a decoded page must fit
};

// dots(v, R) of the page setup: R × (v × 1000 / 254) / 1000.
inline std::uint32_t Dots(std::uint32_t v, std::uint32_t r) {
  return r * (v * 1000 / 254) / 1000;
}

// Fills `device` (kDeviceRecordSize bytes) for `shape`, settling its printable width when 0,
// and makes `surface` one white band that the record points to.
void BuildDevice(JobShape& shape, std::vector<std::uint8_t>& device,
                 std::vector<std::uint8_t>& surface);

// A printer `name` of the package's driver on the "null:" port in a new store at `state_dir`,
// opened to administer; empty when the store cannot be made.
std::optional<platform::PrinterHandle> AddTestPrinter(std::optional<platform::Spooler>& spooler,
                                                      const std::filesystem::path& state_dir,
                                                      const std::string& name);

}  // namespace vtx52::command::testing
