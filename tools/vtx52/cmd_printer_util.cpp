// Helpers of the vtx52 printer sub-commands: spooler errors to exit codes, values to text.
#include "cmd_printer_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "exit_codes.h"
#include "vtx52/records.h"
#include "vtx52/settings/printer_data_names.h"

// Handed to posix_spawn, so the started program gets this process's environment.
extern char** environ;

namespace vtx52::cli::printer {
namespace {

using platform::DataType;
using platform::Error;

struct ErrorExit {
  Error error;
  int code;
};
// Maps spooler errors to exit codes. Report starts at kFailed, so an error not listed here also
// gives kFailed.
constexpr ErrorExit kErrorExits[] = {
    {Error::kNotFound, kNotFound},
    {Error::kAccessDenied, kNoAccess},
    {Error::kInvalidArgument, kUsage},
    {Error::kMoreData, kFailed},
    {Error::kAlreadyExists, kFailed},
    {Error::kBadState, kFailed},
    {Error::kIo, kFailed},
    {Error::kDamaged, kBadInput},
};

// max_bytes 0 shows every byte. The bytes are printed 16 per line, with continuation lines
// indented four spaces. When the output is cut, the total size follows; for example, 40 bytes with
// a limit of 32 print two full lines and then " ... (40 bytes)".
std::string Hex(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  std::string out;
  const std::size_t shown = max_bytes ? std::min(bytes.size(), max_bytes) : bytes.size();
  // Room for two hex digits and the terminating zero.
  char buf[4];
  for (std::size_t i = 0; i < shown; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    if (i) out += (i % 16 == 0) ? "\n    " : " ";
    out += buf;
  }
  if (shown < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

std::string Millimetres(std::uint32_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Papers(const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  // The count is rounded down, so a trailing partial record is neither counted nor shown.
  out << bytes.size() / kPaperRecordSize << " paper records";
  std::vector<std::uint8_t> copy(bytes);
  for (std::size_t at = 0; at + kPaperRecordSize <= copy.size(); at += kPaperRecordSize) {
    const PaperView p(copy.data() + at);
    out << "\n    key " << p.key() << ", kind " << p.kind() << ", " << Millimetres(p.width())
        << " x " << Millimetres(p.length()) << " mm, \"" << p.name() << "\"";
  }
  return out.str();
}

std::string Media(const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  out << bytes.size() / kMediaRecordSize << " media records";
  std::vector<std::uint8_t> copy(bytes);
  for (std::size_t at = 0; at + kMediaRecordSize <= copy.size(); at += kMediaRecordSize) {
    const MediaView m(copy.data() + at);
    out << "\n    key " << m.key() << ", class " << m.media_class() << ", \"" << m.name() << "\"";
  }
  return out.str();
}

}  // namespace

// Writes to standard error, so standard output carries only results.
int Report(int code, const std::string& message) {
  std::cerr << "vtx52 printer: " << message << "\n";
  return code;
}

// Falls back to a generic message when the spooler gives no text.
int Report(const platform::ErrorInfo& error) {
  int code = kFailed;
  for (const auto& e : kErrorExits)
    if (e.error == error.code) code = e.code;
  return Report(code, error.message.empty() ? "the operation failed" : error.message);
}

// exit_code is only written on failure, so callers start it at kOk.
std::optional<platform::Spooler> OpenSpooler(int& exit_code) {
  platform::ErrorInfo error;
  auto spooler = platform::Spooler::Open(platform::SpoolerOptions{}, &error);
  if (!spooler) exit_code = Report(error);
  return spooler;
}

std::optional<platform::PrinterHandle> OpenPrinter(const platform::Spooler& spooler,
                                                   const std::string& name, platform::Access access,
                                                   int& exit_code) {
  auto handle = spooler.OpenPrinter(name, access);
  if (!handle) exit_code = Report(spooler.last_error());
  return handle;
}

// Returns "unknown" for any value outside the three types handled above.
const char* TypeName(DataType type) {
  switch (type) {
    case DataType::kDword:
      return "dword";
    case DataType::kSz:
      return "sz";
    case DataType::kBinary:
      return "binary";
  }
  return "unknown";
}

// A dword is shown as a number only when it is exactly 4 bytes; other sizes fall through to the
// later checks. Text is cut at its first zero byte. The paper and media lists are chosen by value
// name, whatever their type. Anything else prints as hex.
std::string DescribeValue(std::string_view name, const platform::PrinterValue& value,
                          std::size_t max_bytes) {
  const auto& b = value.bytes;
  if (value.type == DataType::kDword && b.size() == 4) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", LoadLe32(b.data()));
    return std::to_string(LoadLe32(b.data())) + " (" + hex + ")";
  }
  if (value.type == DataType::kSz) {
    const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
    return "\"" + std::string(b.begin(), end) + "\"";
  }
  if (name == settings::names::kPaperInfo) return Papers(b);
  if (name == settings::names::kMediaData) return Media(b);
  if (b.empty()) return "(0 bytes)";
  return Hex(b, max_bytes);
}

std::filesystem::path ThisProgramDir() {
  std::error_code ec;
  // Reads the link to the running program, and falls back to the current directory when the link
  // cannot be read.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::optional<pid_t> SpawnDetached(const std::vector<std::string>& args,
                                   const std::filesystem::path& log, bool append,
                                   std::string* error) {
  std::vector<char*> argv;
  // The argv pointers point into the strings of args, so args must stay alive until posix_spawn
  // returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The file actions run in the child in the order they were added. Standard error is duplicated
  // from standard output only after the log has been opened.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC),
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Starting a new session detaches the child from this process's terminal and process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // argv[0] is used as the program path as given; there is no PATH search.
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    *error = "cannot start " + args[0] + ": " + std::strerror(rc);
    return std::nullopt;
  }
  return pid;
}

}  // namespace vtx52::cli::printer
