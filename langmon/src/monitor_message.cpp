// Encoding and checking the status monitor's messages.
#include "vtx52/langmon/monitor_message.h"

#include <algorithm>

namespace vtx52::langmon {
namespace {

// Bytes of a UTF-8 sequence starting with `lead`.
std::size_t SequenceLength(unsigned char lead) {
  // Only the lead byte is looked at. For example, 0xe2 gives 3, and a stray continuation byte
  // (0x80 to 0xbf) counts as 1.
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

// Copies at most field.size() − 1 bytes of `text`, never splitting a character; the rest of the
// field stays zero.
void PutText(std::span<std::uint8_t> field, std::string_view text) {
  // For example, with a 4-byte field, "aé" (1 + 2 bytes) copies 3 bytes. For "aéb", next reaches 4
  // > 3, so only "aé" is kept. A sequence cut short by the end of the text is dropped.
  std::size_t n = 0;
  while (n < text.size()) {
    const std::size_t next = n + SequenceLength(static_cast<unsigned char>(text[n]));
    if (next > field.size() - 1 || next > text.size()) break;
    n = next;
  }
  std::copy_n(text.begin(), n, field.begin());
}

// Gives the text up to the first zero byte, or nothing if the field has no zero.
std::optional<std::string> GetText(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), 0);
  if (end == field.end()) return std::nullopt;
  return std::string(field.begin(), end);
}

}  // namespace

// The buffer starts as all zeros. A close message sets only its sizes and type, the job id and
// overlay flag follow for the other types, and the two texts only for a job start.
MonitorMessageBytes EncodeMonitorMessage(const MonitorMessage& message) {
  MonitorMessageBytes bytes{};
  const MonitorMessageView view(bytes.data());
  view.set_total_size(kMonitorMessageSize);
  view.set_payload_size(kMonitorPayloadSize);
  view.set_type(static_cast<std::uint8_t>(message.type));
  if (message.type != MonitorMessageType::kClose) {
    view.set_job_id(message.job_id);
    view.set_overlay(message.overlay_print ? 1 : 0);
  }
  if (message.type == MonitorMessageType::kJobStarted) {
    PutText(view.document(), message.document);
    PutText(view.datatype(), message.datatype);
  }
  return bytes;
}

std::optional<MonitorMessage> DecodeMonitorMessage(std::span<const std::uint8_t> datagram,
                                                   std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<MonitorMessage> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (datagram.size() != kMonitorMessageSize)
    return fail("a message has " + std::to_string(kMonitorMessageSize) + " bytes, not " +
                std::to_string(datagram.size()));
  // Only an input of exactly the message size reaches this copy into the fixed array the view
  // reads.
  MonitorMessageBytes bytes{};
  std::copy(datagram.begin(), datagram.end(), bytes.begin());
  const MonitorMessageView view(bytes.data());
  if (view.total_size() != kMonitorMessageSize || view.payload_size() != kMonitorPayloadSize)
    return fail("the message's sizes are " + std::to_string(view.total_size()) + " and " +
                std::to_string(view.payload_size()) + ", not 125 and 105");
  // Every type value up to that of kClose is accepted.
  if (view.type() > static_cast<std::uint8_t>(MonitorMessageType::kClose))
    return fail("unknown message type " + std::to_string(view.type()));
  auto document = GetText(view.document());
  auto datatype = GetText(view.datatype());
  // Both texts are checked for every type. A message whose fields are all zeros passes, since its
  // texts come out empty.
  if (!document || !datatype) return fail("a text of the message has no terminating zero");
  MonitorMessage message;
  message.type = static_cast<MonitorMessageType>(view.type());
  message.job_id = view.job_id();
  message.document = std::move(*document);
  message.datatype = std::move(*datatype);
  // Only the value 1 turns overlay printing on; any other byte is read as off.
  message.overlay_print = view.overlay() == 1;
  return message;
}

}  // namespace vtx52::langmon
