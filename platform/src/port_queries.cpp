// Port query answers, and the device ID request of a printer's status session over TCP.
#include "port_queries.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>

namespace vtx52::platform {
namespace {

using Clock = std::chrono::steady_clock;

// An ID is a short text; a longer answer is not one.
constexpr std::size_t kMaxIdBytes = 4096;
// "OK " plus a length of up to 4096 fits easily; a first line longer than this is refused.
constexpr std::size_t kMaxHeaderBytes = 64;

// Once the deadline has passed this gives 0, so poll only checks and never blocks.
int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// After EINTR the wait restarts with the time left. A timeout, a poll error, or revents without
// the asked event all count as not ready.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, RemainingMs(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n == 1 && (p.revents & events);
  }
}

// Partial sends are continued from where they stopped. EAGAIN goes back to waiting, and
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool SendText(int fd, std::string_view text, Clock::time_point deadline) {
  while (!text.empty()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `done` says the bytes so far are complete, or `limit` bytes arrived.
template <class Done>
bool ReceiveUntil(int fd, std::string& in, std::size_t limit, Clock::time_point deadline,
                  Done done) {
  char buffer[512];
  while (!done(in)) {
    if (in.size() >= limit || !WaitFor(fd, POLLIN, deadline)) return false;
    // Each receive is capped at limit - in.size(), so `in` never grows past limit.
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - in.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> AskDeviceId(int fd, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (!SendText(fd, "DEVICEID\n", deadline)) return std::nullopt;
  std::string in;
  const auto has_line = [](const std::string& s) { return s.find('\n') != std::string::npos; };
  // The first receive can carry body bytes after the newline, which is why the body starts from
  // what follows eol.
  if (!ReceiveUntil(fd, in, kMaxHeaderBytes, deadline, has_line)) return std::nullopt;
  const std::size_t eol = in.find('\n');
  const std::string_view header(in.data(), eol);
  if (!header.starts_with("OK ")) return std::nullopt;
  std::size_t length = 0;
  const auto digits = header.substr(3);
  // The whole rest must be digits. "OK 12\r" is refused, since the '\r' stays after the number.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (ec != std::errc() || end != digits.data() + digits.size() || length > kMaxIdBytes)
    return std::nullopt;
  std::string body = in.substr(eol + 1);
  // If the first receive already held enough, this is true at once. With "OK 3\nABCDE" the body
  // starts as "ABCDE" and is cut to "ABC" below; with "OK 0\n" it is empty.
  const auto whole = [length](const std::string& s) { return s.size() >= length; };
  if (!ReceiveUntil(fd, body, length, deadline, whole)) return std::nullopt;
  body.resize(length);
  return body;
}

// An empty text gives a single zero byte.
std::vector<std::uint8_t> PortTextAnswer(std::string_view text) {
  std::vector<std::uint8_t> answer(text.begin(), text.end());
  answer.push_back(0);
  return answer;
}

}  // namespace vtx52::platform
