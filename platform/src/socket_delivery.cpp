// Timed sends and the end-of-job handshake of socket:// ports.
#include "socket_delivery.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vtx52::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string Seconds(int ms) {
  const int tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

// Waits for `events` on `fd` for at most `ms`; the poll result (0 on time-out).
int PollFor(int fd, short events, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Bytes the peer has not acknowledged yet; -1 when the kernel cannot say.
long Unacknowledged(int fd) {
  int queued = 0;
  return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

}  // namespace

bool SendWithin(int fd, std::span<const std::uint8_t> bytes, int idle_ms, std::string& error) {
  // A slow but steady reader may take data for longer than the time-out before the socket has
  // room again, so the wait is cut into slices and every byte the printer takes from the queue
  // restarts the idle clock.
  const int slice = idle_ms < 200 ? idle_ms : 200;
  long queued = -1;
  auto last_progress = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      queued = -1;
      last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int r = PollFor(fd, POLLOUT, slice);
      if (r > 0) continue;
      if (r < 0) {
        error = std::string("waiting for the printer failed: ") + std::strerror(errno);
        return false;
      }
      const long now_queued = Unacknowledged(fd);
      if (now_queued >= 0 && queued >= 0 && now_queued < queued) last_progress = Clock::now();
      queued = now_queued;
      if (Clock::now() - last_progress < std::chrono::milliseconds(idle_ms)) continue;
      error = "the printer took no data for " + Seconds(idle_ms);
      return false;
    }
    error = std::string("the connection broke: ") + std::strerror(n < 0 ? errno : EPIPE);
    return false;
  }
  return true;
}

bool AwaitPeerClose(int fd, int idle_ms, std::string& error) {
  if (::shutdown(fd, SHUT_WR) != 0) {
    error = std::string("the connection broke: ") + std::strerror(errno);
    return false;
  }
  // Only bytes taken from the queue count as progress: a printer that talks back but neither
  // reads nor closes must not hold the job for ever. Once the queue is empty the printer has
  // one time-out to close the connection.
  const int slice = idle_ms < 200 ? idle_ms : 200;
  long queued = Unacknowledged(fd);
  auto last_progress = Clock::now();
  std::uint8_t scratch[4096];
  for (;;) {
    const int r = PollFor(fd, POLLIN, slice);
    if (r < 0) {
      error = std::string("waiting for the printer failed: ") + std::strerror(errno);
      return false;
    }
    if (r > 0) {
      const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        error = std::string("the printer ended the connection before it took the whole job (") +
                std::strerror(errno) + ")";
        return false;
      }
    }
    const long now_queued = Unacknowledged(fd);
    if (now_queued >= 0 && now_queued < queued) last_progress = Clock::now();
    queued = now_queued;
    if (Clock::now() - last_progress >= std::chrono::milliseconds(idle_ms)) {
      error = queued > 0
                  ? std::to_string(queued) + " bytes of the job were not taken by the " +
                        "printer within " + Seconds(idle_ms)
                  : "the printer did not confirm the end of the job within " + Seconds(idle_ms);
      return false;
    }
  }
}

}  // namespace vtx52::platform
