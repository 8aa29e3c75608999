// One status session with a printer's TCP port: request lines out, framed replies in.
#include "status_session.h"

#include "vtx52/port_protocol.h"

namespace vtx52::pc {

bool StatusSession::Connect() {
  // An open connection is kept across requests; a new one is made only after a failure has closed
  // it.
  if (conn_.open()) return true;
  auto c = ConnectTcp(host_, port_, OperationTimeout());
  if (!c) return false;
  conn_ = std::move(*c);
  return true;
}

SessionReply StatusSession::Request(const std::string& line,
                                    std::span<const std::uint8_t> payload) {
  SessionReply reply;
  if (!Connect()) return reply;
  // Each send and read gets the full time-out of its own, so one exchange can take several
  // time-outs in all.
  const Millis timeout = OperationTimeout();
  const std::string head = line + "\n";
  const auto* head_bytes = reinterpret_cast<const std::uint8_t*>(head.data());
  if (!conn_.SendAll({head_bytes, head.size()}, timeout) || !conn_.SendAll(payload, timeout)) {
    // After any broken exchange the connection is closed. Leftover bytes could otherwise be read
    // as the next reply's header.
    conn_.Close();
    return reply;
  }
  const auto header_line = conn_.ReadLine(kMaxLine, timeout);
  const auto header = header_line ? ParseReplyHeader(*header_line) : std::nullopt;
  if (!header) {
    conn_.Close();
    return reply;
  }
  reply.body.resize(header->length);
  if (!conn_.ReadExact(reply.body, timeout)) {
    conn_.Close();
    reply.body.clear();
    return reply;
  }
  // An ERR reply whose body arrived in full leaves the connection open and counts as kRefused.
  reply.kind = header->ok ? SessionReply::Kind::kOk : SessionReply::Kind::kRefused;
  return reply;
}

}  // namespace vtx52::pc
