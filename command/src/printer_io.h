// The transform's link to its printer: printer data values and writes into the current job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vtx52/platform/spooler.h"

namespace vtx52::command {

// Accepts bytes for the printer; returns how many it took (0 = failed).
using ByteSink = std::function<std::size_t(std::span<const std::uint8_t>)>;

class PrinterOutput {
 public:
  PrinterOutput() = default;
  explicit PrinterOutput(platform::PrinterHandle* printer) : printer_(printer) {}

  platform::PrinterHandle* handle() const { return printer_; }

  // A 32-bit value; none when it is missing or not exactly 4 bytes long.
  std::optional<std::uint32_t> ReadDword(std::string_view name) const;
  // The whole value; none when it is missing or shorter than `min_size` bytes.
  std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view name,
                                                      std::size_t min_size = 1) const;

  // Writes every byte, repeating after partial writes. A call that takes no bytes fails the
  // write, so a cancelled job cannot make the loop spin.
  bool Write(std::span<const std::uint8_t> bytes);

  // Sends the bytes somewhere else than the printer's job (benchmarks, diagnostics).
  void RedirectTo(ByteSink sink) { sink_ = std::move(sink); }

 private:
  platform::PrinterHandle* printer_ = nullptr;
  ByteSink sink_;
};

}  // namespace vtx52::command
