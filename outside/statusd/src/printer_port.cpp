// Status reads, resets and information record queries on a printer's port.
#include "printer_port.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "vtx52/status/channel.h"

namespace vtx52::statusd {
namespace {

using status::ReplyCode;

constexpr std::int32_t Code(ReplyCode c) {
  return static_cast<std::int32_t>(c);
}

// The command that makes the printer report an information record: an escape that selects
// record mode, then 'r' and the record number.
constexpr std::uint8_t kRecordPrefix[] = {0x1B, 0x4B, 0x04, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x1B, 0x6D, 0x01, 0x00};
constexpr std::chrono::milliseconds kRecordPoll{100};
// "DAT:", 'r', number, 16-bit big-endian length.
constexpr std::size_t kRecordHeader = 8;

// The first whole record `number` in the reply text; empty when it is not (wholly) there.
std::span<const std::uint8_t> FindRecord(std::span<const std::uint8_t> text, std::uint8_t number) {
  static constexpr std::uint8_t kTag[] = {'D', 'A', 'T', ':', 'r'};
  for (std::size_t at = 0; at + kRecordHeader <= text.size(); ++at) {
    if (!std::equal(std::begin(kTag), std::end(kTag), text.begin() + at) || text[at + 5] != number)
      continue;
    const std::size_t length = (std::size_t{text[at + 6]} << 8) | text[at + 7];
    if (kRecordHeader + length > text.size() - at) return {};
    return text.subspan(at, kRecordHeader + length);
  }
  return {};
}

}  // namespace

Answer NoStatus(std::int32_t code, const std::string& reason) {
  return Answer{code, std::vector<std::uint8_t>(reason.begin(), reason.end())};
}

Answer Refusal(const std::string& reason) {
  return NoStatus(Code(ReplyCode::kNoStatusState0), "refused: " + reason);
}

PrinterPort::PrinterPort(std::string printer_name, std::string port_name)
    : printer_name_(std::move(printer_name)), port_name_(std::move(port_name)) {}

PrinterPort::~PrinterPort() {
  Close();
}

std::int32_t PrinterPort::Open() {
  if (handle_) return 1;
  return KWPOpenPort(printer_name_.c_str(), port_name_.c_str(), 2, 1, &handle_);
}

void PrinterPort::Close() {
  if (handle_) KWPClosePort(&handle_);
  handle_ = nullptr;
}

std::int32_t PrinterPort::Read(std::vector<std::uint8_t>& text) {
  text.assign(vtx52::pc::kStatusReadSize, 0);
  std::uint32_t count = 0;
  const std::int32_t r =
      KWPReadPort(handle_, text.data(), static_cast<std::uint32_t>(text.size()), &count);
  text.resize(std::min<std::size_t>(count, text.size()));
  if (r < 0) Close();  // the library reconnects on the next call anyway; start clean
  return r;
}

Answer PrinterPort::ReadStatus() {
  std::lock_guard lock(mutex_);
  Answer a;
  std::int32_t r = 0;
  // A kept connection may have been closed by the printer while it was idle: a read that fails
  // on a reused handle is tried once more on a fresh one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = handle_ != nullptr;
    const std::int32_t opened = Open();
    if (opened < 0)
      return NoStatus(Code(ReplyCode::kNoStatusState1),
                      "the printer at " + port_name_ + " cannot be reached");
    if (opened == 0)
      return NoStatus(Code(ReplyCode::kNoStatusState0),
                      "the port " + port_name_ + " cannot be opened for status");
    r = Read(a.text);
    if (r >= 0 || !reused) break;
  }
  if (r < 0) return NoStatus(Code(ReplyCode::kNoStatusState3), "the printer stopped answering");
  if (r == 0 || a.text.empty())
    return NoStatus(Code(ReplyCode::kNoStatusState0), "the printer gave no status");
  if (a.text.size() > status::kPipeReplyTextMax) a.text.resize(status::kPipeReplyTextMax);
  a.code = Code(ReplyCode::kStatusText);
  return a;
}

bool PrinterPort::Reset(std::int32_t code) {
  std::lock_guard lock(mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = handle_ != nullptr;
    if (Open() != 1) return false;
    if (KWPResetPort(handle_, code) == 1) return true;
    Close();
    if (!reused) return false;
  }
  return false;
}

bool PrinterPort::RequestRecord(std::uint8_t number) {
  std::lock_guard lock(mutex_);
  const std::uint8_t request[] = {'r', number, 0x00, 0x00};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = handle_ != nullptr;
    if (Open() != 1) return false;
    std::uint32_t written = 0;
    if (KWPWritePort(handle_, kRecordPrefix, sizeof kRecordPrefix, &written) == 1 &&
        KWPWritePort(handle_, request, sizeof request, &written) == 1)
      return true;
    Close();
    if (!reused) return false;
  }
  return false;
}

Answer PrinterPort::ReadRecords(std::span<const std::uint8_t> numbers, std::size_t area_size,
                                std::chrono::milliseconds per_record,
                                const std::atomic<bool>& stop) {
  Answer a{Code(ReplyCode::kStatusText), std::vector<std::uint8_t>(area_size, 0)};
  std::size_t used = 0;
  std::vector<std::uint8_t> text;
  for (const std::uint8_t number : numbers) {
    if (!RequestRecord(number))
      return NoStatus(Code(ReplyCode::kNoStatusState0),
                      "the printer did not take the request for record " + std::to_string(number));
    const auto deadline = std::chrono::steady_clock::now() + per_record;
    std::span<const std::uint8_t> record;
    while (record.empty()) {
      if (stop || std::chrono::steady_clock::now() >= deadline)
        return NoStatus(Code(ReplyCode::kNoStatusState0),
                        "the printer did not report record " + std::to_string(number));
      std::this_thread::sleep_for(kRecordPoll);
      std::lock_guard lock(mutex_);
      if (Open() != 1 || Read(text) != 1 || text.empty())
        return NoStatus(Code(ReplyCode::kNoStatusState0), "the printer stopped answering");
      record = FindRecord(text, number);
    }
    // A record that does not fit ends the area; the records before it stay.
    if (used + record.size() + 1 > area_size) break;
    std::copy(record.begin(), record.end(), a.text.begin() + static_cast<std::ptrdiff_t>(used));
    used += record.size() + 1;
  }
  return a;
}

}  // namespace vtx52::statusd
