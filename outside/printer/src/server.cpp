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

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <list>
#include <variant>

#include "connection.h"
#include "job_decode.h"
#include "page_output.h"
#include "session.h"

namespace vtx52::printer {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kTickMs = 50;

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

bool WritePortFile(const std::filesystem::path& file, std::uint16_t port) {
  const std::filesystem::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << port << "\n";
    if (!out) return false;
  }
  return ::rename(temp.c_str(), file.c_str()) == 0;
}

}  // namespace

struct Server::Impl {
  VirtualPrinter& printer;
  const CommandTemplates& templates;
  ServerConfig config;
  int tcp_fd = -1;
  int control_fd = -1;
  std::list<Connection> conns;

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
  void Receive(Connection& c, std::int64_t now);
  void Classify(Connection& c, std::int64_t now);
  void FinishJob(Connection& c, std::int64_t now);
  void Send(Connection& c);
  void KeepStream(const std::vector<std::uint8_t>& bytes, std::uint64_t job);
  void Loop(const volatile std::sig_atomic_t& stop);
};

void Server::Impl::Accept(int listen_fd, Connection::Kind kind, std::int64_t now) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  if (conns.size() >= config.max_connections) {
    ::close(fd);
    return;
  }
  Connection c;
  c.fd = fd;
  c.kind = kind;
  c.last_activity = now;
  conns.push_back(std::move(c));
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

void Server::Impl::Receive(Connection& c, std::int64_t now) {
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.last_activity = now;
      if (c.discarding) continue;
      c.in.insert(c.in.end(), buf, buf + n);
      Classify(c, now);
      if (c.kind == Connection::Kind::kJob && c.in.size() > config.max_job_bytes) {
        printer.Refuse({config.max_job_bytes, "the job is larger than " +
                                                  std::to_string(config.max_job_bytes) + " bytes"},
                       now);
        c.discarding = true;
        c.in = {};
      }
      if (c.kind != Connection::Kind::kJob && c.in.size() > 2 * 65536 + 128) break;
      continue;
    }
    if (n == 0)
      c.peer_closed = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      c.peer_closed = true;
    break;
  }
  if (c.kind == Connection::Kind::kStatus) ServeStatusRequests(c, printer, templates, now);
  if (c.kind == Connection::Kind::kControl) ServeControlRequests(c, printer, now);
  if (c.kind == Connection::Kind::kJob && c.peer_closed) FinishJob(c, now);
}

void Server::Impl::FinishJob(Connection& c, std::int64_t now) {
  if (c.discarding || c.in.empty()) return;
  auto decoded = DecodeJob(c.in, templates, config.max_raster_bytes);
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

void Server::Impl::Send(Connection& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    c.peer_closed = true;
    c.out.clear();
    return;
  }
}

void Server::Impl::Loop(const volatile std::sig_atomic_t& stop) {
  std::vector<pollfd> fds;
  while (!stop) {
    fds.assign({{tcp_fd, POLLIN, 0}, {control_fd, POLLIN, 0}});
    // A full queue holds job senders back, as a busy printer stops reading its port.
    const bool hold_jobs = printer.QueueFull();
    for (const auto& c : conns) {
      const bool held = hold_jobs && c.kind == Connection::Kind::kJob;
      const short in = held ? 0 : POLLIN;
      fds.push_back({c.fd, static_cast<short>(in | (c.out.empty() ? 0 : POLLOUT)), 0});
    }
    ::poll(fds.data(), fds.size(), kTickMs);
    const std::int64_t now = NowMs();
    std::size_t i = 2;
    for (auto it = conns.begin(); it != conns.end(); ++i) {
      Connection& c = *it;
      const bool held = hold_jobs && c.kind == Connection::Kind::kJob;
      if (held) c.last_activity = now;
      if (!held && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) Receive(c, now);
      if (c.kind == Connection::Kind::kStatus) ServeStatusRequests(c, printer, templates, now);
      Send(c);
      const bool idle = now - c.last_activity > config.idle_timeout_ms;
      if (idle && c.kind == Connection::Kind::kJob && !c.discarding && !c.in.empty()) {
        printer.Refuse({c.in.size(), "the job stopped arriving before its end"}, now);
      }
      const bool done = (c.peer_closed || (c.close_after_send && c.out.empty()) || idle);
      if (done) {
        ::close(c.fd);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    if (fds[0].revents & POLLIN) Accept(tcp_fd, Connection::Kind::kUnknown, now);
    if (fds[1].revents & POLLIN) Accept(control_fd, Connection::Kind::kControl, now);
    int receiving = 0;
    for (const auto& c : conns) receiving += c.kind == Connection::Kind::kJob && !c.discarding;
    printer.SetReceiving(receiving);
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
  if (!impl_->config.port_file.empty() && !WritePortFile(impl_->config.port_file, port_)) {
    error = "cannot write the port file " + impl_->config.port_file.string();
    return false;
  }
  return true;
}

void Server::Run(const volatile std::sig_atomic_t& stop) {
  impl_->Loop(stop);
}

}  // namespace vtx52::printer
