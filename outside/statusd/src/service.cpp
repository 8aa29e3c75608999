// Accepting callers on the local socket and the print server's TCP port, one thread each.
#include "service.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "vtx52/safe_file.h"

namespace vtx52::statusd {
namespace {

using Clock = std::chrono::steady_clock;
// Each poll waits at most this long, so Run reaps finished connections and serving threads notice
// stopping_ within about 200 ms.
constexpr int kPollMs = 200;
// A print server client has this long to send its request and end it.
constexpr std::chrono::milliseconds kTcpRequestTime{5000};

std::string Errno() {
  return std::strerror(errno);
}

// Each answer goes out as one pipe-reply packet. MSG_NOSIGNAL turns a caller that already hung up
// into an error return instead of SIGPIPE.
void SendAnswer(int fd, const Answer& answer) {
  const auto packet = status::EncodePipeReply(answer.code, answer.text);
  ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
}

std::string SizeRefusal(std::size_t size) {
  return "a request is " + std::to_string(status::kStatusRequestSize) + " bytes (" +
         std::to_string(status::kStatusRequestConnectSize) + " when a connection starts, then " +
         std::to_string(status::kRequestCodeSize) + "); this one has " + std::to_string(size);
}

std::int32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                   (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

// Waits for input on fd for at most ms; false when nothing came.
bool Readable(int fd, int ms) {
  // poll gives 0 on timeout and -1 on error or a signal. Both read as nothing came, and callers
  // loop back to check stopping_.
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  return r > 0;
}

}  // namespace

Service::Service(ServiceConfig config) : config_(std::move(config)), handler_(config_.handler) {}

Service::~Service() {
  // Setting stopping_ first makes every serving loop leave within one poll period, so joining them
  // all does not wait on an idle caller.
  stopping_ = true;
  Reap(true);
  if (unix_fd_ >= 0) {
    ::close(unix_fd_);
    std::error_code ec;
    std::filesystem::remove(status::StatusSocketPath(config_.run_dir), ec);
  }
  if (tcp_fd_ >= 0) ::close(tcp_fd_);
  if (pid_fd_ >= 0) {
    std::error_code ec;
    // The pid file is removed while its lock is still held, so a new service cannot lock the old
    // file and then lose it to this removal.
    std::filesystem::remove(config_.run_dir / "statusd.pid", ec);
    ::close(pid_fd_);
  }
}

bool Service::Start(std::string* error) {
  const auto& dir = config_.run_dir;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    // Mode 0755 is set only on a directory created here; an existing directory keeps its rights.
    std::filesystem::create_directories(dir, ec);
    if (ec)
      return *error = "cannot create the directory " + dir.string() + ": " + ec.message(), false;
    ::chmod(dir.c_str(),
            0755);  // callers of every user reach the socket; rights are checked per request
  }
  // The pid file's lock proves that no other service serves this directory, so a socket left
  // behind by a crash may be replaced.
  const auto pid_path = dir / "statusd.pid";
  pid_fd_ = ::open(pid_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (pid_fd_ < 0) return *error = "cannot open " + pid_path.string() + ": " + Errno(), false;
  // With LOCK_NB a second service fails at once instead of waiting. The lock lasts while pid_fd_
  // stays open.
  if (::flock(pid_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(pid_fd_);
    pid_fd_ = -1;
    return *error = "a status service already runs for " + dir.string(), false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first drops a longer pid left by an earlier run before the new one is written.
  if (::ftruncate(pid_fd_, 0) != 0 || ::write(pid_fd_, pid.data(), pid.size()) < 0)
    return *error = "cannot write " + pid_path.string() + ": " + Errno(), false;

  const auto socket_path = status::StatusSocketPath(dir);
  sockaddr_un address{};
  std::string why;
  if (!status::MakeUnixAddress(socket_path, &address, &why)) return *error = why, false;
  // bind fails on an existing path, so the old socket is removed first; the lock above shows no
  // live service owns it.
  std::filesystem::remove(socket_path, ec);
  unix_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (unix_fd_ < 0 ||
      ::bind(unix_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(unix_fd_, 16) != 0)
    return *error = "cannot listen on " + socket_path.string() + ": " + Errno(), false;
  ::chmod(socket_path.c_str(), 0666);

  const auto registration = status::StatusRegistrationPath(dir);
  if (!std::filesystem::exists(registration, ec) &&
      !WriteFileSafely(registration, "vtx52-statusd\n", error))
    return false;

  if (config_.tcp_host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Only a numeric host and port are accepted, so no name lookup is made.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(config_.tcp_port);
    if (::getaddrinfo(config_.tcp_host->c_str(), port.c_str(), &hints, &list) != 0 || !list)
      return *error = "\"" + *config_.tcp_host + "\" is not a numeric address to listen on", false;
    tcp_fd_ = ::socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(tcp_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool bound = tcp_fd_ >= 0 && ::bind(tcp_fd_, list->ai_addr, list->ai_addrlen) == 0 &&
                       ::listen(tcp_fd_, 16) == 0;
    ::freeaddrinfo(list);
    if (!bound)
      return *error = "cannot listen on " + *config_.tcp_host + " port " + port + ": " + Errno(),
             false;
    sockaddr_storage bound_address{};
    socklen_t len = sizeof bound_address;
    ::getsockname(tcp_fd_, reinterpret_cast<sockaddr*>(&bound_address), &len);
    char service[16] = {};
    ::getnameinfo(reinterpret_cast<sockaddr*>(&bound_address), len, nullptr, 0, service,
                  sizeof service, NI_NUMERICSERV);
    // With tcp_port 0 the kernel picks a free port. Reading the port back stores the real number
    // for tcp_port().
    tcp_port_ = static_cast<std::uint16_t>(std::atoi(service));
  }
  return true;
}

void Service::Run(const volatile std::sig_atomic_t& stop) {
  while (!stop) {
    pollfd fds[2] = {{unix_fd_, POLLIN, 0}, {tcp_fd_, POLLIN, 0}};
    // Without a TCP listener only the first entry is polled, and the loop below skips the second
    // by its fd of -1.
    const int ready = ::poll(fds, tcp_fd_ >= 0 ? 2 : 1, kPollMs);
    Reap(false);
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & POLLIN)) continue;
      const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Over the limit, a local caller gets a refusal before the close, and a TCP caller is closed
      // with no answer.
      if (connections_.size() >= config_.max_connections) {
        if (i == 0) SendAnswer(fd, Refusal("the status service is serving too many callers"));
        ::close(fd);
        continue;
      }
      Launch(fd, i == 0);
    }
  }
  stopping_ = true;
  Reap(true);
}

void Service::Launch(int fd, bool local) {
  // connections_ is a std::list, so the Connection the thread holds by reference keeps its address
  // while others are added or erased.
  auto& c = connections_.emplace_back();
  c.thread = std::thread([this, fd, local, &c] {
    if (local)
      ServeLocal(fd, c);
    else
      ServeTcp(fd, c);
    ::close(fd);
    // done is set last, after the close, so Reap(false) joins only threads that have finished.
    c.done = true;
  });
}

void Service::Reap(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Service::ServeLocal(int fd, Connection&) {
  const auto peer = PeerOf(fd);
  if (!peer) return;
  std::optional<status::StatusRequest> current;
  std::vector<std::uint8_t> packet(8192);
  while (!stopping_) {
    if (!Readable(fd, kPollMs)) continue;
    // MSG_TRUNC makes recv report the packet's full length even past the 8192-byte buffer, so an
    // oversized packet is refused with its true size.
    const ssize_t n = ::recv(fd, packet.data(), packet.size(), MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the caller hung up
    const auto size = static_cast<std::size_t>(n);
    // A whole request of either size replaces the current one. A bare code packet then reuses the
    // last printer and port with a new code.
    if (size == status::kStatusRequestSize || size == status::kStatusRequestConnectSize) {
      std::string why;
      current = status::ParseStatusRequest(std::span(packet).first(size), &why);
      if (!current) return SendAnswer(fd, Refusal(why));
    } else if (size == status::kRequestCodeSize && current) {
      // The bytes are taken low first regardless of host order: 01 02 00 00 gives 0x0201, that is
      // 513.
      current->code = LittleEndian32(packet.data());
    } else {
      // A caller out of step: answer once and hang up, so it starts again with a whole request.
      return SendAnswer(fd, Refusal(SizeRefusal(size)));
    }
    // Each accepted packet gets exactly one answer. stopping_ serves as the stop flag, so a long
    // record read ends at shutdown.
    SendAnswer(fd, handler_.Handle(*current, peer, stopping_));
  }
}

void Service::ServeTcp(int fd, Connection&) {
  // One request per connection, ended by the caller's shutdown of its sending side, so a longer
  // or shorter record is seen as such.
  std::vector<std::uint8_t> request;
  std::uint8_t chunk[2048];
  const auto deadline = Clock::now() + kTcpRequestTime;
  bool ended = false;
  // Reading stops once more than a request's worth has arrived, so the buffer never grows past
  // that plus one chunk.
  while (!stopping_ && request.size() <= status::kStatusRequestSize) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Each wait is the shorter of the time left and kPollMs, so stopping_ is still checked while a
    // client stalls.
    if (!Readable(fd, static_cast<int>(std::min<long long>(left, kPollMs)))) continue;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) {
      ended = true;
      break;
    }
    request.insert(request.end(), chunk, chunk + n);
  }
  if (stopping_) return;
  if (request.size() != status::kStatusRequestSize)
    return SendAnswer(fd, Refusal("a request is " + std::to_string(status::kStatusRequestSize) +
                                  " bytes; this one is " +
                                  (request.size() > status::kStatusRequestSize
                                       ? std::string("longer")
                                       : std::to_string(request.size()) + " bytes")));
  // A correct size without the caller's shutdown means more bytes could still follow, so the
  // request is refused rather than taken as complete.
  if (!ended)
    return SendAnswer(fd, Refusal("the request did not end after its " +
                                  std::to_string(status::kStatusRequestSize) + " bytes"));
  std::string why;
  const auto parsed = status::ParseStatusRequest(request, &why);
  if (!parsed) return SendAnswer(fd, Refusal(why));
  // The shutdown after the answer tells the client the reply is complete; Launch's thread closes
  // the socket afterwards.
  SendAnswer(fd, handler_.Handle(*parsed, std::nullopt, stopping_));
  ::shutdown(fd, SHUT_WR);
}

}  // namespace vtx52::statusd
