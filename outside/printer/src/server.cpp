// The virtual printer's sockets: the TCP port (jobs and status sessions) and the control socket.
#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <list>
#include <variant>

#include "connection.h"
#include "job_decode.h"
#include "page_output.h"
#include "session.h"
#include "vtx52/safe_file.h"

namespace vtx52::printer {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kTickMs = 50;
// A status session's requests waiting to be handled: a WRITE line, its 64 KiB and the next line.
constexpr std::size_t kMaxSessionInput = 2 * 65536 + 128;
// What one connection may read in one turn of the loop, so that one fast sender cannot keep the
// others (and the bound on bytes held) waiting.
constexpr std::size_t kReadPerTurn = std::size_t{1} << 20;

int ListenTcp(const std::string& address, std::uint16_t port, std::uint16_t& bound,
              std::string& error) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, 16) != 0) {
    error =
        "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  bound = ntohs(sa.sin_port);
  return fd;
}

int ListenUnix(const std::filesystem::path& path, std::string& error) {
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof sa.sun_path) {
    error = "control socket path too long: " + path.string();
    return -1;
  }
  std::strcpy(sa.sun_path, path.c_str());
  ::unlink(path.c_str());  // a socket left by a printer that did not stop cleanly
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const mode_t old = ::umask(0077);
  const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                  ::listen(fd, 8) == 0;
  ::umask(old);
  if (!ok) {
    error = "cannot listen on " + path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct Server::Impl {
  VirtualPrinter& printer;
  const CommandTemplates& templates;
  ServerConfig config;
  int tcp_fd = -1;
  int control_fd = -1;
  std::list<Connection> conns;
  std::uint64_t next_serial = 0;

  Impl(VirtualPrinter& p, const CommandTemplates& t, ServerConfig c)
      : printer(p), templates(t), config(std::move(c)) {}
  ~Impl() {
    for (auto& c : conns) ::close(c.fd);
    if (tcp_fd >= 0) ::close(tcp_fd);
    if (control_fd >= 0) {
      ::close(control_fd);
      ::unlink(config.control_socket.c_str());
    }
  }

  void Accept(int listen_fd, Connection::Kind kind, std::int64_t now);
  void Evict(std::int64_t now);
  void DropJob(Connection& c, const std::string& reason, std::int64_t now);
  std::size_t ReadLimit(const Connection& c, bool hold_jobs, std::size_t held,
                        std::uint64_t first_job) const;
  std::size_t Receive(Connection& c, std::int64_t now, std::size_t limit);
  void Classify(Connection& c, std::int64_t now);
  void Serve(Connection& c, std::int64_t now);
  void FinishJob(Connection& c, std::int64_t now);
  void Send(Connection& c, std::int64_t now);
  void KeepStream(const std::vector<std::uint8_t>& bytes, std::uint64_t job);
  bool Handle(Connection& c, bool hold_jobs, std::size_t& held, std::uint64_t first_job,
              short revents, std::int64_t now);
  void Loop(const volatile std::sig_atomic_t& stop);
};

void Server::Impl::Accept(int listen_fd, Connection::Kind kind, std::int64_t now) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  if (conns.size() >= config.max_connections) Evict(now);
  Connection c;
  c.fd = fd;
  c.kind = kind;
  c.serial = next_serial++;
  c.last_activity = now;
  conns.push_back(std::move(c));
}

// A full house makes room for a newcomer: the connection silent the longest goes, so that idle
// or dripping clients can never lock out a status session, a control command or a job.
void Server::Impl::Evict(std::int64_t now) {
  const auto victim = std::min_element(
      conns.begin(), conns.end(),
      [](const auto& a, const auto& b) { return a.last_activity < b.last_activity; });
  if (victim == conns.end()) return;
  DropJob(*victim, "the job was closed to make room for another connection", now);
  ::close(victim->fd);
  conns.erase(victim);
}

// A job connection closed before its end refuses its job.
void Server::Impl::DropJob(Connection& c, const std::string& reason, std::int64_t now) {
  if (c.kind == Connection::Kind::kJob && !c.discarding && !c.in.empty())
    printer.Refuse({c.in.size(), reason}, now);
  c.in = {};
}

void Server::Impl::Classify(Connection& c, std::int64_t now) {
  if (c.kind != Connection::Kind::kUnknown || c.in.empty()) return;
  const std::uint8_t first = c.in[0];
  if (first == kEsc) {
    c.kind = Connection::Kind::kJob;
  } else if (first >= 'A' && first <= 'Z') {
    c.kind = Connection::Kind::kStatus;
  } else {
    printer.Refuse({0, "the data begins with neither a command nor a status request"}, now);
    c.discarding = true;
    c.kind = Connection::Kind::kJob;
    c.in.clear();
  }
}

// How many bytes may be read from `c` now. Sessions are read while their answers are taken and
// their requests fit; jobs while the printer's queue has room and the bytes held for all
// connections stay under their bound, except the oldest job, which is always read on so that
// one job always gets through.
std::size_t Server::Impl::ReadLimit(const Connection& c, bool hold_jobs, std::size_t held,
                                    std::uint64_t first_job) const {
  switch (c.kind) {
    case Connection::Kind::kUnknown:
      // Its first byte tells a job from a status session; past the bound nothing more is read.
      return held < config.max_held_bytes ? std::min(kMaxSessionInput, config.max_held_bytes - held)
                                          : 1;
    case Connection::Kind::kStatus:
    case Connection::Kind::kControl:
      if (c.close_after_send || c.out.size() >= config.max_output_bytes) return 0;
      return c.in.size() < kMaxSessionInput ? kMaxSessionInput - c.in.size() : 0;
    case Connection::Kind::kJob:
      if (c.discarding) return kReadPerTurn;
      if (hold_jobs) return 0;
      if (c.serial == first_job) return kReadPerTurn;
      return held < config.max_held_bytes ? std::min(kReadPerTurn, config.max_held_bytes - held)
                                          : 0;
  }
  return 0;
}

// Reads at most `limit` bytes; returns how many were kept.
std::size_t Server::Impl::Receive(Connection& c, std::int64_t now, std::size_t limit) {
  std::uint8_t buf[65536];
  std::size_t taken = 0, kept = 0;
  while (taken < limit) {
    const ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, limit - taken), 0);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      c.last_activity = now;
      if (c.discarding) continue;
      c.in.insert(c.in.end(), buf, buf + n);
      kept += static_cast<std::size_t>(n);
      Classify(c, now);
      if (c.kind == Connection::Kind::kJob && c.in.size() > config.max_job_bytes) {
        printer.Refuse({config.max_job_bytes, "the job is larger than " +
                                                  std::to_string(config.max_job_bytes) + " bytes"},
                       now);
        c.discarding = true;
        c.in = {};
      }
      continue;
    }
    if (n == 0)
      c.peer_closed = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      c.peer_closed = true;
    break;
  }
  return kept;
}

void Server::Impl::Serve(Connection& c, std::int64_t now) {
  const std::uint64_t done = c.requests_done;
  if (c.kind == Connection::Kind::kStatus)
    ServeStatusRequests(c, printer, templates, now, config.max_output_bytes);
  if (c.kind == Connection::Kind::kControl) ServeControlRequests(c, printer, now);
  if (c.kind == Connection::Kind::kJob && c.peer_closed) FinishJob(c, now);
  // A request must arrive whole in time: the clock starts with its first byte.
  if (c.kind == Connection::Kind::kJob || c.in.empty())
    c.request_since = -1;
  else if (c.request_since < 0 || c.requests_done != done)
    c.request_since = now;
}

void Server::Impl::FinishJob(Connection& c, std::int64_t now) {
  if (c.discarding || c.in.empty()) return;
  stream::DecodeOptions bounds;
  bounds.max_raster_bytes = config.max_raster_bytes;
  bounds.max_page_raster_bytes = config.max_page_raster_bytes;
  bounds.paper = config.paper;
  auto decoded = DecodeJob(c.in, templates, bounds);
  if (auto* e = std::get_if<StreamError>(&decoded)) {
    printer.Refuse(*e, now);
  } else {
    const JobReport r = printer.Submit(std::move(std::get<JobModel>(decoded)), now);
    if (r.accepted && config.keep_streams) KeepStream(c.in, r.job);
  }
  c.in = {};
}

void Server::Impl::KeepStream(const std::vector<std::uint8_t>& bytes, std::uint64_t job) {
  const auto dir = JobDirectory(printer.config().out_dir, job);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream out(dir / "job.prn", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void Server::Impl::Send(Connection& c, std::int64_t now) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      c.last_activity = now;  // a client that reads is not idle
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    c.peer_closed = true;
    c.out.clear();
    return;
  }
}

// One turn of one connection; true when it is to be closed.
bool Server::Impl::Handle(Connection& c, bool hold_jobs, std::size_t& held, std::uint64_t first_job,
                          short revents, std::int64_t now) {
  const std::size_t limit = ReadLimit(c, hold_jobs, held, first_job);
  // A job that may not be read waits, as the sender of a busy printer does: it is not idle.
  if (limit == 0 && c.kind == Connection::Kind::kJob) c.last_activity = now;
  if (limit > 0 && (revents & (POLLIN | POLLHUP | POLLERR))) held += Receive(c, now, limit);
  Serve(c, now);
  Send(c, now);
  const bool idle = now - c.last_activity > config.idle_timeout_ms;
  const bool slow = c.request_since >= 0 && now - c.request_since > config.request_timeout_ms;
  if (idle) DropJob(c, "the job stopped arriving before its end", now);
  return c.peer_closed || (c.close_after_send && c.out.empty()) || idle || slow;
}

void Server::Impl::Loop(const volatile std::sig_atomic_t& stop) {
  std::vector<pollfd> fds;
  while (!stop) {
    fds.assign({{tcp_fd, POLLIN, 0}, {control_fd, POLLIN, 0}});
    // A full queue holds job senders back, as a busy printer stops reading its port.
    const bool hold_jobs = printer.QueueFull();
    std::size_t held = 0;
    std::uint64_t first_job = std::numeric_limits<std::uint64_t>::max();
    for (const auto& c : conns) {
      held += c.in.size() + c.out.size() + c.written.size();
      if (c.kind == Connection::Kind::kJob && !c.discarding)
        first_job = std::min(first_job, c.serial);
    }
    for (const auto& c : conns) {
      const short in = ReadLimit(c, hold_jobs, held, first_job) > 0 ? POLLIN : 0;
      fds.push_back({c.fd, static_cast<short>(in | (c.out.empty() ? 0 : POLLOUT)), 0});
    }
    ::poll(fds.data(), fds.size(), kTickMs);
    const std::int64_t now = NowMs();
    std::size_t i = 2;
    for (auto it = conns.begin(); it != conns.end(); ++i) {
      bool done = true;
      try {
        done = Handle(*it, hold_jobs, held, first_job, fds[i].revents, now);
      } catch (const std::exception& e) {
        // One connection's trouble (memory for a huge job, say) must not stop the printer.
        std::cerr << "vtx52-printer: a connection was closed: " << e.what() << "\n";
        DropJob(*it, std::string("the job could not be taken: ") + e.what(), now);
      }
      if (done) {
        ::close(it->fd);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    if (fds[0].revents & POLLIN) Accept(tcp_fd, Connection::Kind::kUnknown, now);
    if (fds[1].revents & POLLIN) Accept(control_fd, Connection::Kind::kControl, now);
    int receiving = 0;
    VirtualPrinter::LinkLoad load{conns.size(), 0};
    for (const auto& c : conns) {
      receiving += c.kind == Connection::Kind::kJob && !c.discarding;
      load.held_bytes += c.in.size() + c.out.size() + c.written.size();
    }
    printer.SetReceiving(receiving);
    printer.SetLinkLoad(load);
    printer.Tick(now);
  }
}

Server::Server(VirtualPrinter& printer, const CommandTemplates& templates, ServerConfig config)
    : impl_(std::make_unique<Impl>(printer, templates, std::move(config))) {}

Server::~Server() = default;

bool Server::Start(std::string& error) {
  impl_->tcp_fd = ListenTcp(impl_->config.bind_address, impl_->config.port, port_, error);
  if (impl_->tcp_fd < 0) return false;
  impl_->control_fd = ListenUnix(impl_->config.control_socket, error);
  if (impl_->control_fd < 0) return false;
  // Written whole or not at all, so a client polling for it never reads half a number.
  if (!impl_->config.port_file.empty() &&
      !WriteFileSafely(impl_->config.port_file, std::to_string(port_) + "\n", &error)) {
    error = "cannot write the port file: " + error;
    return false;
  }
  return true;
}

void Server::Run(const volatile std::sig_atomic_t& stop) {
  impl_->Loop(stop);
}

}  // namespace vtx52::printer
