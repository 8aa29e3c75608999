// One client connection of the virtual printer and what it carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtx52::printer {

struct Connection {
  enum class Kind { kUnknown, kJob, kStatus, kControl };
  int fd = -1;
  Kind kind = Kind::kUnknown;
  std::vector<std::uint8_t> in;       // received, not yet handled
  std::string out;                    // to send
  std::vector<std::uint8_t> written;  // status session: the start of a command not yet complete
  std::uint64_t serial = 0;           // order of acceptance: the oldest job is always read on
  std::int64_t last_activity = 0;
  std::int64_t request_since = -1;  // when the request now arriving began, -1 none
  std::uint64_t requests_done = 0;
  bool peer_closed = false;
  bool close_after_send = false;
  bool stalled = false;     // a reply was cut off on purpose; nothing more is sent
  bool discarding = false;  // a refused job: further bytes are dropped
};

}  // namespace vtx52::printer
