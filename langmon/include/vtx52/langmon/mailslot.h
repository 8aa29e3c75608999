// The status monitor's mailslot: a Unix datagram socket in its run directory. Only messages of
// exactly one MonitorMessage from the monitor's own user, root or the spooler's account are taken;
// the kernel vouches for the sender (SO_PASSCRED).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "vtx52/langmon/monitor_message.h"

namespace vtx52::langmon {

// The account the spooler runs its jobs as, whose messages the status monitor takes too.
inline constexpr const char* kSpoolerAccount = "lp";

// Sends one message without waiting for the monitor; false with a reason when it cannot be
// delivered (no socket, nobody reading, its queue full).
bool SendMonitorMessage(const std::filesystem::path& socket_path, const MonitorMessage& message,
                        std::string* why = nullptr);

class MailslotReceiver {
 public:
  // Binds the socket. A socket file left by a monitor that died is removed first: the caller
  // holds the monitor lock, so no other monitor can be using it.
  static std::optional<MailslotReceiver> Bind(const std::filesystem::path& socket_path,
                                              std::string* why);
  MailslotReceiver(MailslotReceiver&& other) noexcept;
  MailslotReceiver& operator=(MailslotReceiver&&) = delete;
  MailslotReceiver(const MailslotReceiver&) = delete;
  ~MailslotReceiver();

  // The next message taken within `timeout`; datagrams from other users or that are no message
  // are dropped on the way (counted, with the last reason kept).
  std::optional<MonitorMessage> Receive(std::chrono::milliseconds timeout);
  std::size_t dropped() const { return dropped_; }
  const std::string& last_drop() const { return last_drop_; }

 private:
  MailslotReceiver(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  bool Allowed(uid_t sender) const;
  int fd_ = -1;
  std::filesystem::path path_;
  uid_t own_ = 0;
  std::optional<uid_t> spooler_;
  std::size_t dropped_ = 0;
  std::string last_drop_;
};

}  // namespace vtx52::langmon
