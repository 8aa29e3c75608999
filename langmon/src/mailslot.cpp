// Sending and receiving status monitor messages over a Unix datagram socket.
#include "vtx52/langmon/mailslot.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vtx52::langmon {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a filesystem socket address. The memset leaves the zero terminator in place, so a path
// must be non-empty and shorter than sun_path; otherwise it is refused with a reason.
bool Address(const std::filesystem::path& path, sockaddr_un* address, std::string* why) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address->sun_path) {
    if (why)
      *why = "the socket path " + text + " is longer than a Unix socket address holds (" +
             std::to_string(sizeof address->sun_path - 1) + " bytes)";
    return false;
  }
  std::memcpy(address->sun_path, text.data(), text.size());
  return true;
}

// When the spooler account is missing or the lookup fails, the result is nothing, and Allowed then
// accepts only the receiver's own user and root.
std::optional<uid_t> SpoolerUid() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwnam_r(kSpoolerAccount, &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return std::nullopt;
  return found->pw_uid;
}

}  // namespace

bool SendMonitorMessage(const std::filesystem::path& socket_path, const MonitorMessage& message,
                        std::string* why) {
  sockaddr_un address{};
  if (!Address(socket_path, &address, why)) return false;
  // A fresh, unbound socket is used for each message and closed again. MSG_DONTWAIT on the send
  // makes a full receive queue fail at once instead of waiting.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  const auto bytes = EncodeMonitorMessage(message);
  const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is saved before close, which could overwrite it.
  const int error = errno;
  ::close(fd);
  // Success means all 125 bytes went out as one datagram.
  if (sent != static_cast<ssize_t>(bytes.size())) {
    if (why)
      *why = "the status monitor at " + socket_path.string() +
             " takes no message: " + std::strerror(error);
    return false;
  }
  return true;
}

std::optional<MailslotReceiver> MailslotReceiver::Bind(const std::filesystem::path& socket_path,
                                                       std::string* why) {
  sockaddr_un address{};
  if (!Address(socket_path, &address, why)) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = std::string("cannot create a socket: ") + std::strerror(errno);
    return std::nullopt;
  }
  // The receiver is built before any step that can fail, so its destructor closes fd on every
  // failure path.
  MailslotReceiver receiver(fd, socket_path);
  const int on = 1;
  struct stat st {};
  // Only a leftover socket file is removed. Any other file at the path stays, and the bind below
  // then fails.
  if (::lstat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socket_path.c_str());
  // SO_PASSCRED makes each received datagram carry the sender's credentials, which Receive
  // requires.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (why) *why = "cannot bind " + socket_path.string() + ": " + std::strerror(errno);
    // Clearing the path keeps the destructor from unlinking a file this receiver never bound.
    receiver.path_.clear();
    return std::nullopt;
  }
  // The run directory keeps other users out; the socket itself is open to writes so that the
  // spooler's account can reach it, and every sender is checked on arrival.
  ::chmod(socket_path.c_str(), 0666);
  // The sender checks compare against the effective uid and the spooler's uid, both looked up once
  // here at bind time.
  receiver.own_ = ::geteuid();
  receiver.spooler_ = SpoolerUid();
  return receiver;
}

MailslotReceiver::MailslotReceiver(MailslotReceiver&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      own_(other.own_),
      spooler_(other.spooler_),
      dropped_(other.dropped_),
      last_drop_(std::move(other.last_drop_)) {
  // The moved-from receiver neither closes the socket nor removes the file when it is destroyed.
  other.fd_ = -1;
  other.path_.clear();
}

MailslotReceiver::~MailslotReceiver() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool MailslotReceiver::Allowed(uid_t sender) const {
  return sender == own_ || sender == 0 || (spooler_ && sender == *spooler_);
}

std::optional<MonitorMessage> MailslotReceiver::Receive(std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so dropped datagrams do not extend the wait. For example, with a
  // 500 ms timeout and a drop at 300 ms, the next poll waits about 200 ms. Once no time is left,
  // poll with 0 checks just once without waiting.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    // One spare byte lets a 126-byte datagram read as 126 bytes without MSG_TRUNC, and
    // DecodeMonitorMessage then refuses it by its length.
    std::uint8_t buffer[kMonitorMessageSize + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{buffer, sizeof buffer};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      // EAGAIN after poll reported the socket readable means the datagram is gone, so the loop
      // polls again.
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    std::optional<ucred> sender;
    // When several credential messages are present, the last one counts.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
          c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        sender = cred;
      }
    std::string why;
    // The checks run in order: credentials, sender, truncation, then content. The first failing
    // reason is kept in last_drop_, dropped_ counts the datagram, and the loop waits for the next
    // one.
    if (!sender) {
      why = "a message without its sender's credentials";
    } else if (!Allowed(sender->uid)) {
      why = "a message from user " + std::to_string(sender->uid);
    } else if (header.msg_flags & MSG_TRUNC) {
      why = "a datagram longer than a message";
    } else if (auto message = DecodeMonitorMessage({buffer, static_cast<std::size_t>(n)}, &why)) {
      return message;
    }
    ++dropped_;
    last_drop_ = why;
  }
}

}  // namespace vtx52::langmon
