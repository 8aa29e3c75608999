// The 125-byte message from the language monitor (or the printer interface library) to a
// status monitor: job started, job ended, or close.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vtx52/records.h"

namespace vtx52::langmon {

inline constexpr std::size_t kMonitorMessageSize = 125;
inline constexpr std::uint32_t kMonitorPayloadSize = 105;

enum class MonitorMessageType : std::uint8_t { kJobStarted = 0, kJobEnded = 1, kClose = 2 };

// The record, little-endian.
class MonitorMessageView : public TypedRecord<kMonitorMessageSize> {
 public:
  using TypedRecord::TypedRecord;
  static constexpr std::size_t k_document = 21;
  static constexpr std::size_t kDocumentBytes = 64;
  static constexpr std::size_t k_datatype = 85;
  static constexpr std::size_t kDatatypeBytes = 32;
  VTX52_FIELD(u32, total_size, 0)
  VTX52_FIELD(u32, reserved4, 4)
  VTX52_FIELD(u32, reserved8, 8)
  VTX52_FIELD(u32, payload_size, 12)
  VTX52_FIELD(u8, type, 16)
  VTX52_FIELD(u32, job_id, 17)
  VTX52_FIELD(u32, overlay, 117)
  VTX52_FIELD(u32, reserved121, 121)
  std::span<std::uint8_t> document() const { return bytes(k_document, kDocumentBytes); }
  std::span<std::uint8_t> datatype() const { return bytes(k_datatype, kDatatypeBytes); }
};
static_assert(MonitorMessageView::k_document + MonitorMessageView::kDocumentBytes ==
              MonitorMessageView::k_datatype);
static_assert(MonitorMessageView::k_datatype + MonitorMessageView::kDatatypeBytes == 117);
static_assert(MonitorMessageView::k_reserved121 + 4 == kMonitorMessageSize);

struct MonitorMessage {
  MonitorMessageType type = MonitorMessageType::kJobStarted;
  std::uint32_t job_id = 0;
  std::string document;        // type 0 only; cut to 63 bytes at a character boundary
  std::string datatype;        // type 0 only; cut to 31 bytes
  bool overlay_print = false;  // types 0 and 1: the job prints over a form (operation 2)
};

using MonitorMessageBytes = std::array<std::uint8_t, kMonitorMessageSize>;

MonitorMessageBytes EncodeMonitorMessage(const MonitorMessage& message);

// Checks a received datagram: exactly 125 bytes, sizes 125 and 105, a known type, zero-terminated
// texts. Nothing with a reason otherwise.
std::optional<MonitorMessage> DecodeMonitorMessage(std::span<const std::uint8_t> datagram,
                                                   std::string* why = nullptr);

}  // namespace vtx52::langmon
