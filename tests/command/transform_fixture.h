// A printer in a fresh spooler state, a hand-built device record with its band surface, and a
// command transform on them whose output is captured and decoded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_device.h"
#include "transform_context.h"
#include "vtx52/command/transform.h"
#include "vtx52/device_record.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::command::testing {

// Ink at page position (dot, line) of the printer's view: dot across the line, line down the
// page. For colour pages the value is an RGB colour; for monochrome, non-zero means black.
using PageImage = std::function<std::uint32_t(std::uint32_t dot, std::uint32_t line)>;

inline std::uint32_t White(std::uint32_t, std::uint32_t) {
  return 0xFFFFFF;
}

// The ink bits of printer line `line` of a monochrome `image`, as a decoded row.
std::vector<std::uint8_t> InkLine(const PageImage& image, std::uint32_t line,
                                  std::uint32_t lineWidth);

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the device record for `shape` (also the surface).
  void MakeDevice(const JobShape& shape);
  DevmodeView settings() { return DeviceRecordView(device_.data()).devmode(); }
  DeviceRecordView record() { return DeviceRecordView(device_.data()); }

  // Opens a transform on the device record with output captured into out_.
  TransformContext* Open();
  // Runs codes 2 and 3 for every band of one page drawn from `image`; false at the first code
  // that fails.
  bool PrintPage(const PageImage& image);
  // Runs code 1, one page per image, and code 4.
  bool PrintJob(const std::vector<PageImage>& pages);

  stream::DecodeResult Decode() const;

  void SetDword(const std::string& name, std::uint32_t v) {
    ASSERT_TRUE(printer_->SetDword(name, v));
  }
  void SetBinary(const std::string& name, std::vector<std::uint8_t> v) {
    ASSERT_TRUE(printer_->SetData(name, platform::DataType::kBinary, v));
  }

  std::filesystem::path dir_;
  std::optional<platform::Spooler> spooler_;
  std::optional<platform::PrinterHandle> printer_;
  JobShape shape_;
  std::vector<std::uint8_t> device_ = std::vector<std::uint8_t>(kDeviceRecordSize);
  std::vector<std::uint8_t> surface_;
  TransformContext* context_ = nullptr;
  std::vector<std::uint8_t> out_;

 private:
  void DrawBand(const PageImage& image, std::uint32_t number);
};

}  // namespace vtx52::command::testing
