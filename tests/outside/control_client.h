// Sends one line to the virtual printer's control socket and returns its one-line reply.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace vtx52::printer::testing {

// The reply as it came, without its newline; empty when the printer does not answer within
// five seconds.
inline std::string ControlReplyLine(const std::filesystem::path& socket_path,
                                    const std::string& line) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, socket_path.c_str(), sizeof sa.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string reply;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    const std::string out = line + "\n";
    if (::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size())) {
      char c = 0;
      while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
    }
  }
  ::close(fd);
  return reply;
}

inline nlohmann::json ControlLine(const std::filesystem::path& socket_path,
                                  const std::string& line) {
  const std::string reply = ControlReplyLine(socket_path, line);
  return nlohmann::json::parse(reply.empty() ? "{}" : reply);
}

}  // namespace vtx52::printer::testing
