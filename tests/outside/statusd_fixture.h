// The real programs on private paths: a virtual printer (vtx52-printer serve), a printer store
// with printers on it, and the status service (vtx52-statusd) on its own socket and TCP port.
// Everything started here is stopped by its pid.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "control_client.h"
#include "printer_fixture.h"
#include "spawn_helper.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/status/channel.h"

namespace vtx52::printer::testing {

namespace fs = std::filesystem;

inline const std::string kBin = VTX52_BIN_DIR;
inline constexpr char kDriver[] = "Brightlane BLX-7700C";

// Polls `probe` every 20 ms for at most `seconds`.
inline bool Eventually(const std::function<bool()>& probe, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return probe();
}

inline std::optional<int> ReadPortFile(const fs::path& file) {
  std::ifstream in(file);
  int port = 0;
  if (in >> port && port > 0) return port;
  return std::nullopt;
}

// A program of the build running in the background until Stop (or the end of the test).
class Background {
 public:
  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { Stop(); }
  bool Start(const std::string& program, const std::vector<std::string>& args, const fs::path& log,
             const std::vector<std::string>& env = {}) {
    log_ = log;
    pid_ = testing::Start(kBin + "/" + program, args, log, env);
    return pid_ > 0;
  }
  // SIGTERM, then the exit code (-1 when it had to be killed or never ran).
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int code = -1;
    for (int i = 0; i < 250; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return code;
  }
  pid_t pid() const { return pid_; }
  std::string Log() const { return ReadFile(log_); }

 private:
  pid_t pid_ = -1;
  fs::path log_;
};

class StatusServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other users' clients must reach the service's socket.
    ::chmod(dir_.path().c_str(), 0755);
    fs::create_directories(run_dir());
    ::chmod(run_dir().c_str(), 0755);
    ASSERT_TRUE(
        printer_.Start("vtx52-printer",
                       {"serve", "--port", "0", "--port-file", (dir() / "printer.port").string(),
                        "--state-dir", (dir() / "printer").string(), "--page-ms", "1500"},
                       dir() / "printer.log"));
    ASSERT_TRUE(Eventually([&] { return ReadPortFile(dir() / "printer.port").has_value(); }))
        << printer_.Log();
    printer_port_ = *ReadPortFile(dir() / "printer.port");
    store_ = OpenStore(state_dir());
    ASSERT_TRUE(store_);
    ASSERT_TRUE(store_->AddDriver({kDriver, kBin + "/libvtx52gi.so", ""}));
    AddPrinter("BLX", printer_port_name());
  }

  const fs::path& dir() const { return dir_.path(); }
  fs::path state_dir() const { return dir() / "state"; }
  fs::path run_dir() const { return dir() / "run"; }
  fs::path socket_path() const { return status::StatusSocketPath(run_dir()); }
  std::string printer_port_name() const {
    return "socket://127.0.0.1:" + std::to_string(printer_port_);
  }
  fs::path control_socket() const { return dir() / "printer" / "control.sock"; }
  nlohmann::json Control(const std::string& line) const {
    return ControlLine(control_socket(), line);
  }

  static std::optional<platform::Spooler> OpenStore(const fs::path& state) {
    platform::SpoolerOptions options;
    options.state_dir = state;
    return platform::Spooler::Open(options);
  }
  // Marks a printer of a store as shared from a print server. The spooler has no remote servers
  // of its own, so the store's record is set directly, as a shared printer's would read.
  static bool SetServerName(const fs::path& state, const std::string& printer,
                            const std::string& server) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((state / "spooler.db").c_str(), &db) == SQLITE_OK;
    sqlite3_stmt* q = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "UPDATE printers SET server_name = ?2 WHERE name = ?1", -1,
                                  &q, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(q, 1, printer.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_text(q, 2, server.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(q) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return ok;
  }
  void AddPrinter(const std::string& name, const std::string& port) {
    ASSERT_TRUE(store_->AddPrinter(name, port, kDriver)) << store_->last_error().message;
  }

  // Starts vtx52-statusd on the private run directory and a free TCP port of 127.0.0.1.
  void StartService(std::vector<std::string> env = {}) {
    env.push_back("VTX52PC_TIMEOUT_MS=600");
    ASSERT_TRUE(service_.Start(
        "vtx52-statusd",
        {"--run-dir", run_dir().string(), "--state-dir", state_dir().string(), "--listen",
         "127.0.0.1", "--tcp-port", "0", "--port-file", (dir() / "statusd.port").string()},
        dir() / "statusd.log", env));
    ASSERT_TRUE(Eventually([&] {
      return ReadPortFile(dir() / "statusd.port").has_value() &&
             status::IsServiceRunning(run_dir(), std::chrono::milliseconds(200));
    })) << service_.Log();
    tcp_port_ = static_cast<std::uint16_t>(*ReadPortFile(dir() / "statusd.port"));
  }

  status::StatusRequestBytes Request(std::int32_t code, const std::string& printer = "BLX",
                                     std::optional<std::string> port = std::nullopt) const {
    return status::BuildStatusRequest(code, "host", "user", printer,
                                      port ? *port : printer_port_name());
  }
  std::optional<status::PipeReply> Ask(std::span<const std::uint8_t> request,
                                       std::string* error = nullptr) const {
    return status::StatusRoundTrip(socket_path(), request, std::chrono::seconds(15), error);
  }
  std::optional<status::PipeReply> AskTcp(std::span<const std::uint8_t> request,
                                          std::string* error = nullptr) const {
    return status::StatusRoundTripTcp("127.0.0.1", tcp_port_, request, std::chrono::seconds(15),
                                      error);
  }

  TempDir dir_;
  Background printer_;
  Background service_;
  int printer_port_ = 0;
  std::uint16_t tcp_port_ = 0;
  std::optional<platform::Spooler> store_;
};

inline std::string Text(const status::PipeReply& r) {
  return std::string(r.text.begin(), r.text.end());
}

}  // namespace vtx52::printer::testing
