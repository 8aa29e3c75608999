// The status side of one printer's port, held open by the service between requests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "vtx52/portlib.h"

namespace vtx52::statusd {

// What goes back to the client: a reply code and, for code 2, the text.
struct Answer {
  std::int32_t code = 0;
  std::vector<std::uint8_t> text;
};

// Answers of the three no-status conditions, with a reason for people reading the reply.
Answer NoStatus(std::int32_t code, const std::string& reason);
Answer Refusal(const std::string& reason);

class PrinterPort {
 public:
  PrinterPort(std::string printer_name, std::string port_name);
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  const std::string& port_name() const { return port_name_; }

  // The printer's status reply text (code 2), or the condition that kept it from answering.
  Answer ReadStatus();
  // Resets the printer's port with the code; true when the printer took it.
  bool Reset(std::int32_t code);
  // Asks for the information records in order and answers the record area: each record as the
  // printer sent it, followed by a zero byte, in exactly `area_size` bytes. Each record may
  // take `per_record`; `stop` ends the wait early.
  Answer ReadRecords(std::span<const std::uint8_t> numbers, std::size_t area_size,
                     std::chrono::milliseconds per_record, const std::atomic<bool>& stop);

 private:
  // KWPOpenPort's result for the held handle (1 when it is open).
  std::int32_t Open();
  void Close();
  std::int32_t Read(std::vector<std::uint8_t>& text);
  // Writes the request for one information record; false when the printer does not take it.
  bool RequestRecord(std::uint8_t number);

  std::string printer_name_;
  std::string port_name_;
  std::mutex mutex_;  // one call on the handle at a time
  KwpHandle handle_ = nullptr;
};

}  // namespace vtx52::statusd
