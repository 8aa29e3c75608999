// A private spooler store whose printer's driver names the language monitor, with the driver's
// directory holding the monitor, the port library and (when asked) the receiver as status
// monitor; a real virtual printer behind the printer's port; and a port monitor whose ports
// can be scripted (description, device IDs, a cancel at a chosen moment).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "virtual_printer.h"
#include "vtx52/platform/print_monitor.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::langmon::testing {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

inline constexpr char kDriver[] = "Brightlane BLX-7700C";
inline constexpr char kPrinter[] = "label";

// What the scripted ports do besides passing everything to the real port.
struct PortScript {
  std::optional<std::string> description;  // replaces the port's own
  // Device IDs answered in turn (the last one again and again); nothing = the query fails.
  std::vector<std::optional<std::string>> device_ids;
  std::function<void(std::uint32_t job)> on_start;        // after the real port started
  std::function<void(std::uint32_t job)> on_first_write;  // after the first bytes went out
  bool fail_end_doc = false;  // the real port ends the document, then the end is reported failed
  std::atomic<int> device_id_queries{0};
};

class ScriptedPort : public platform::Port {
 public:
  ScriptedPort(std::unique_ptr<platform::Port> real, PortScript& script)
      : real_(std::move(real)), script_(script) {}
  bool StartDoc(std::string_view printer, std::uint32_t job, std::string_view document) override {
    job_ = job;
    wrote_ = false;
    const bool ok = real_->StartDoc(printer, job, document);
    if (ok && script_.on_start) script_.on_start(job);
    return ok;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = real_->Write(bytes);
    if (n && !wrote_ && script_.on_first_write) script_.on_first_write(job_);
    wrote_ = wrote_ || n;
    return n;
  }
  std::size_t Read(std::span<std::uint8_t> dest) override { return real_->Read(dest); }
  bool EndDoc() override {
    const bool ok = real_->EndDoc();
    if (script_.fail_end_doc) failed_end_ = true;
    return ok && !script_.fail_end_doc;
  }
  std::string error() const override {
    return failed_end_ ? "the printer did not confirm the end of the job" : real_->error();
  }
  std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t code) override {
    if (code == platform::kPortDescriptionControl && script_.description) {
      std::vector<std::uint8_t> text(script_.description->begin(), script_.description->end());
      text.push_back(0);
      return text;
    }
    if (code == platform::kDeviceIdControl && !script_.device_ids.empty()) {
      const auto n = static_cast<std::size_t>(script_.device_id_queries++);
      const auto& id = script_.device_ids[std::min(n, script_.device_ids.size() - 1)];
      if (!id) return std::nullopt;
      return std::vector<std::uint8_t>(id->begin(), id->end());
    }
    return real_->QueryPort(code);
  }

 private:
  std::unique_ptr<platform::Port> real_;
  PortScript& script_;
  std::uint32_t job_ = 0;
  bool wrote_ = false;
  bool failed_end_ = false;
};

class ScriptedPortMonitor : public platform::PortMonitor {
 public:
  explicit ScriptedPortMonitor(PortScript& script)
      : real_(platform::MakeStandardPortMonitor()), script_(script) {}
  std::unique_ptr<platform::Port> OpenPort(std::string_view name, std::string* error) override {
    auto port = real_->OpenPort(name, error);
    if (!port) return nullptr;
    return std::make_unique<ScriptedPort>(std::move(port), script_);
  }

 private:
  std::shared_ptr<platform::PortMonitor> real_;
  PortScript& script_;
};

// This driver's job settings, as far as the language monitor looks at them.
inline ByteVec DriverSettings(std::uint32_t doc_event_mode = 0, std::uint32_t overlay_mode = 0) {
  ByteVec bytes(kDevmodeSize, 0);
  const DevmodeView view(bytes.data());
  view.set_dmSize(kDevmodePublicSize);
  view.set_dmDriverExtra(kDevmodePrivateSize);
  view.WriteSignature();
  view.set_docEventMode(doc_event_mode);
  view.set_overlayMode(static_cast<std::int32_t>(overlay_mode));
  return bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LanguageMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = status::testing::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    // The language monitor opens the spooler's store and finds the run directory as every
    // program of the package does: through the environment.
    ::setenv("VTX52_STATE_DIR", (dir_ / "state").c_str(), 1);
    ::setenv("VTX52_RUN_DIR", run_dir().c_str(), 1);
    fs::create_directory(dir_ / "driver");
    const fs::path bin(VTX52_BIN_DIR);
    for (const char* file : {"libvtx52lm.so", "libvtx52pc.so", "libvtx52di.so", "libvtx52di.dif"})
      fs::create_symlink(bin / file, dir_ / "driver" / file);
    printer_.emplace(dir_, std::vector<std::string>{"--keep-streams"});
    ASSERT_NE(printer_->port(), 0) << ReadFile(dir_ / "printer.log");
    platform::SpoolerOptions options;
    options.state_dir = dir_ / "state";
    spooler_ = platform::Spooler::Open(options);
    ASSERT_TRUE(spooler_);
    ASSERT_TRUE(spooler_->AddDriver(
        {kDriver, (dir_ / "driver" / "libvtx52gi.so").string(), "", "libvtx52lm.so"}))
        << spooler_->last_error().message;
    ASSERT_TRUE(spooler_->AddPrinter(kPrinter, printer_->uri(), kDriver))
        << spooler_->last_error().message;
    spooler_->SetPortMonitor(std::make_shared<ScriptedPortMonitor>(script_));
    auto handle = spooler_->OpenPrinter(kPrinter, platform::Access::kAdminister);
    ASSERT_TRUE(handle);
    handle_.emplace(std::move(*handle));
  }
  void TearDown() override {
    handle_.reset();
    spooler_.reset();
    printer_.reset();
    ::unsetenv("VTX52_STATE_DIR");
    ::unsetenv("VTX52_RUN_DIR");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path run_dir() const { return dir_ / "run"; }

  // Sends a job; its id, and whether the spooler's document end succeeded.
  std::pair<std::uint32_t, bool> Print(const ByteVec& bytes, std::optional<ByteVec> settings,
                                       const std::string& document = "label.pdf") {
    const std::uint32_t id = handle_->StartDoc({document, "RAW", std::move(settings)});
    EXPECT_NE(id, 0u) << handle_->last_error().message;
    EXPECT_EQ(handle_->Write(bytes), bytes.size());
    const bool ended = handle_->EndDoc();
    return {id, ended};
  }

  std::uint32_t JobStatus(std::uint32_t id) const {
    const auto job = handle_->GetJob(id);
    return job ? job->status : 0;
  }

  // The stream the virtual printer kept of its n-th accepted job (empty when none came).
  std::string KeptStream(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "job-%06d", n);
    const auto path = dir_ / "printer" / "out" / name / "job.prn";
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return ReadFile(path);
  }

  // A number from the virtual printer's status (-1 when missing).
  long PrinterCounter(const std::string& key) const {
    const std::string reply = printer_->Control("status");
    const auto at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::strtol(reply.c_str() + at + key.size() + 3, nullptr, 10);
  }

  fs::path dir_;
  PortScript script_;
  std::optional<status::testing::VirtualPrinterProcess> printer_;
  std::optional<platform::Spooler> spooler_;
  std::optional<platform::PrinterHandle> handle_;
};

}  // namespace vtx52::langmon::testing
