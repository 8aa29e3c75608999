// Printer data reads and complete writes into the printer's current job.
#include "printer_io.h"

#include <string>

#include "vtx52/bytes.h"

namespace vtx52::command {

std::optional<std::uint32_t> PrinterOutput::ReadDword(std::string_view name) const {
  // Exactly four bytes are required, read little-endian. ReadBinary checks only the minimum size,
  // so a longer value is rejected here.
  const auto value = ReadBinary(name, 4);
  if (!value || value->size() != 4) return std::nullopt;
  return LoadLe32(value->data());
}

std::optional<std::vector<std::uint8_t>> PrinterOutput::ReadBinary(std::string_view name,
                                                                   std::size_t min_size) const {
  // Without a printer, or when the value is shorter than min_size, there is no result.
  if (printer_ == nullptr) return std::nullopt;
  auto value = printer_->GetData(name);
  if (!value || value->bytes.size() < min_size) return std::nullopt;
  return std::move(value->bytes);
}

bool PrinterOutput::Write(std::span<const std::uint8_t> bytes) {
  // The loop writes until every byte is taken, and an empty span succeeds at once. sink_ takes
  // precedence over printer_. A write that takes 0 bytes, including when there is neither a sink
  // nor a printer, or that reports more than was offered, ends with false.
  while (!bytes.empty()) {
    std::size_t taken = 0;
    if (sink_) {
      taken = sink_(bytes);
    } else if (printer_ != nullptr) {
      taken = printer_->Write(bytes);
    }
    if (taken == 0 || taken > bytes.size()) return false;
    bytes = bytes.subspan(taken);
  }
  return true;
}

}  // namespace vtx52::command
