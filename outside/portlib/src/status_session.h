// One status session with a printer's TCP port: request lines out, framed replies in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "port_name.h"
#include "socket_io.h"

namespace vtx52::pc {

struct SessionReply {
  enum class Kind { kOk, kRefused, kBroken };  // OK reply, ERR reply, no (whole) reply
  Kind kind = Kind::kBroken;
  std::vector<std::uint8_t> body;
};

class StatusSession {
 public:
  StatusSession(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

  bool Connect();
  // Sends "<line>\n" and the payload, then reads the reply. A broken exchange closes the
  // connection; the next request connects again.
  SessionReply Request(const std::string& line, std::span<const std::uint8_t> payload = {});
  std::uint16_t port() const { return port_; }

 private:
  std::string host_;
  std::uint16_t port_;
  Connection conn_;
};

}  // namespace vtx52::pc
