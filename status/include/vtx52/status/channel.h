// The status channel's records and rendezvous, shared by the status library (client) and the
// status service vtx52-statusd (server).
//
// API in short:
//   Records
//     StatusRequestView        typed view of the 1017-byte request (code, user, printer, port).
//     BuildStatusRequest()     fills a request for this user and host, names cut to their fields.
//     ParseStatusRequest()     checks a received request (1016 or 1017 bytes) and decodes it.
//     EncodePipeReply()        code + text (text cut to kPipeReplyTextMax) as one packet.
//     DecodePipeReply()        a packet of 4..4101 bytes into code + text; anything else fails.
//   Rendezvous (Unix socket, SOCK_SEQPACKET: one request or reply is always one packet)
//     StatusRunDir(scope)      $VTX52_RUN_DIR, else $XDG_RUNTIME_DIR/vtx52 (user service;
//                              /run/user/UID/vtx52 when that variable is unset) or /run/vtx52
//                              (system service).
//     StatusSocketPath(dir)    dir/statusd.sock      (the service binds, clients connect)
//     StatusRegistrationPath(dir) dir/statusd.registered (exists = the service is installed)
//     FindInstalledService()   the run directory whose registration exists: $VTX52_RUN_DIR
//                              alone when it is set, else the user's, then the system's.
//     IsServiceRunning(dir)    its socket accepts a connection.
//     MakeUnixAddress()        sockaddr_un for a path, refusing one longer than sun_path.
//     StatusRoundTrip()        connect, send one request packet, receive one reply packet.
//   Print server (a printer whose server name is set): TCP to the server's host on
//     StatusTcpPort() ($VTX52_STATUS_TCP_PORT, default 9152). One request per connection: the
//     client writes the 1017-byte request and shuts down its sending side; the server reads to
//     the end (so a longer or shorter request is seen and refused), writes the reply and closes;
//     the client reads the reply to the end (at most 4101 bytes). Only codes 0, 5 and 6.
#pragma once

#include <sys/un.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/records.h"

namespace vtx52::status {

inline constexpr std::size_t kStatusRequestSize = 1017;
// The persistent client writes the request without its last byte when it connects, and only the
// 4-byte code for every later query on the same connection.
inline constexpr std::size_t kStatusRequestConnectSize = 1016;
inline constexpr std::size_t kRequestCodeSize = 4;
inline constexpr std::size_t kPipeReplyMaxSize = 4101;
inline constexpr std::size_t kPipeReplyTextMax = kPipeReplyMaxSize - 4;  // 4097
// The identity and information answers (codes 5 and 6) are exactly this many bytes of text.
inline constexpr std::size_t kRecordReplyTextSize = 4096;

enum class RequestCode : std::int32_t {
  kStatus = 0,
  kCancelJob = 3,
  kIdentity = 5,
  kInformation = 6,
  kPrinterCommand1 = 10,
  kPrinterCommand2 = 11,
  kPrinterCommand3 = 12,
};

// Reply codes. Only 2 carries text; the other three are the service's no-status conditions,
// which the status monitor shows as its communication states 0, 1 and 3.
enum class ReplyCode : std::int32_t {
  kStatusText = 2,
  kNoStatusState0 = 1,
  kNoStatusState1 = 0,
  kNoStatusState3 = -1,
};

// The request record. Texts are UTF-8, zero-terminated, the rest of the field zero.
class StatusRequestView : public TypedRecord<kStatusRequestSize> {
 public:
  using TypedRecord::TypedRecord;
  static constexpr std::size_t k_user = 4;  // "host\user", the host at most 15 characters
  static constexpr std::size_t kUserBytes = 128;
  static constexpr std::size_t k_printer = 132;  // without any server part
  static constexpr std::size_t kPrinterBytes = 441;
  static constexpr std::size_t k_port = 573;
  static constexpr std::size_t kPortBytes = 441;
  static constexpr std::size_t k_tail = 1014;
  VTX52_FIELD(i32, code, 0)
  std::span<std::uint8_t> user() const { return bytes(k_user, kUserBytes); }
  std::span<std::uint8_t> printer() const { return bytes(k_printer, kPrinterBytes); }
  std::span<std::uint8_t> port() const { return bytes(k_port, kPortBytes); }
};
static_assert(StatusRequestView::k_user + StatusRequestView::kUserBytes ==
              StatusRequestView::k_printer);
static_assert(StatusRequestView::k_printer + StatusRequestView::kPrinterBytes ==
              StatusRequestView::k_port);
static_assert(StatusRequestView::k_port + StatusRequestView::kPortBytes ==
              StatusRequestView::k_tail);
static_assert(StatusRequestView::k_tail + 3 == kStatusRequestSize);

using StatusRequestBytes = std::array<std::uint8_t, kStatusRequestSize>;

// Builds a request. `printer_name` is the name without any server part. The user field holds
// "host\user" only when the host name has at most 15 characters (else it stays empty, and the
// request is still good); every text is cut at a character boundary to fit its field.
StatusRequestBytes BuildStatusRequest(RequestCode code, std::string_view printer_name,
                                      std::string_view port_name);
// As above with the host and user given (tests, and the service's own requests).
StatusRequestBytes BuildStatusRequest(std::int32_t code, std::string_view host,
                                      std::string_view user, std::string_view printer_name,
                                      std::string_view port_name);

struct StatusRequest {
  std::int32_t code = 0;
  std::string user;  // as sent; the service must not trust it (it has the peer's credentials)
  std::string printer_name;
  std::string port_name;
};

// Decodes a received request of 1016 or 1017 bytes. Fails with a reason when the size is
// another one or a text field has no terminator.
std::optional<StatusRequest> ParseStatusRequest(std::span<const std::uint8_t> packet,
                                                std::string* error = nullptr);

struct PipeReply {
  std::int32_t code = 0;
  std::vector<std::uint8_t> text;
};

std::vector<std::uint8_t> EncodePipeReply(std::int32_t code, std::span<const std::uint8_t> text);
// A reply counts only with 4 to 4101 bytes.
std::optional<PipeReply> DecodePipeReply(std::span<const std::uint8_t> packet);

enum class ServiceScope { kUser, kSystem };

std::filesystem::path StatusRunDir(ServiceScope scope);
std::filesystem::path StatusSocketPath(const std::filesystem::path& run_dir);
std::filesystem::path StatusRegistrationPath(const std::filesystem::path& run_dir);
std::optional<std::filesystem::path> FindInstalledService();
bool IsServiceRunning(const std::filesystem::path& run_dir,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

// False with a reason when the path does not fit a Unix socket address.
bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un* address,
                     std::string* error = nullptr);

// One request and its reply on a fresh connection to the socket. The whole exchange is bounded
// by `timeout`. Fails with a reason (no socket, refused, time-out, a reply that is not 4..4101
// bytes).
std::optional<PipeReply> StatusRoundTrip(const std::filesystem::path& socket_path,
                                         std::span<const std::uint8_t> request,
                                         std::chrono::milliseconds timeout,
                                         std::string* error = nullptr);

// The print server path: host is the server name with its leading backslashes or slashes
// removed.
std::uint16_t StatusTcpPort();
std::string ServerHost(std::string_view server_name);
std::optional<PipeReply> StatusRoundTripTcp(std::string_view host, std::uint16_t port,
                                            std::span<const std::uint8_t> request,
                                            std::chrono::milliseconds timeout,
                                            std::string* error = nullptr);

// How long one round trip may take.
inline constexpr std::chrono::milliseconds kRoundTripTimeout{5000};

}  // namespace vtx52::status
