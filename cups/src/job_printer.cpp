// The filter job's private printer: copied store entry or installation defaults, output port.
#include "job_printer.h"

#include <unistd.h>

#include <cerrno>

#include "vtx52/cups/queue_store.h"
#include "vtx52/ui/printer_event.h"

namespace vtx52::cups {
namespace {

namespace fs = std::filesystem;
using platform::Access;

constexpr char kDriverName[] = "Brightlane BLX-7700C";
constexpr char kPortName[] = "null:";

// The driver as `vtx52 printer add` registers it: the libraries and help beside this program.
platform::DriverInfo ThisDriver() {
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) dir = fs::current_path(ec);
  return {kDriverName, (dir / "libvtx52gi.so").string(), (dir / "vtx52sh.html").string()};
}

// A port that writes every document to one file descriptor (the filter's standard output).
class OutputPort : public platform::Port {
 public:
  explicit OutputPort(int fd) : fd_(fd) {}
  bool StartDoc(std::string_view, std::uint32_t, std::string_view) override { return true; }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool EndDoc() override { return true; }

 private:
  int fd_;
};

class OutputPortMonitor : public platform::PortMonitor {
 public:
  explicit OutputPortMonitor(int fd) : fd_(fd) {}
  std::unique_ptr<platform::Port> OpenPort(std::string_view, std::string*) override {
    return std::make_unique<OutputPort>(fd_);
  }

 private:
  int fd_;
};

bool CopyEntry(const platform::PrinterHandle& from, platform::PrinterHandle& to) {
  for (const auto& name : from.DataNames()) {
    const auto value = from.GetData(name);
    if (!value || !to.SetData(name, value->type, value->bytes)) return false;
  }
  const auto info = from.GetInfo();
  if (!info || !info->devmode) return true;
  return to.SetDefaultDevmode(std::span<const std::uint8_t>(*info->devmode));
}

// The printer event fills a new printer's store from the device information. It gets a store
// of its own on the same folder, without the job's output port: nothing it does may reach the
// job's stream.
bool InstallDefaults(const std::string& queue, const fs::path& dir) {
  platform::SpoolerOptions options;
  options.state_dir = dir;
  auto store = platform::Spooler::Open(options);
  return store && ui::InitializePrinter(*store, queue);
}

}  // namespace

std::unique_ptr<JobPrinter> JobPrinter::Make(const std::string& queue, const fs::path& work_dir,
                                             const fs::path& state_dir, int out_fd,
                                             std::string* error) {
  std::unique_ptr<JobPrinter> p(new JobPrinter);
  const fs::path dir = work_dir / "store";
  platform::SpoolerOptions options;
  options.state_dir = dir;
  platform::ErrorInfo info;
  p->spooler_ = platform::Spooler::Open(options, &info);
  if (!p->spooler_ || !p->spooler_->AddDriver(ThisDriver()) ||
      !p->spooler_->AddPrinter(queue, kPortName, kDriverName)) {
    *error = "cannot make the job's printer store in " + dir.string() + ": " +
             (p->spooler_ ? p->spooler_->last_error().message : info.message);
    return nullptr;
  }
  p->spooler_->SetPortMonitor(std::make_shared<OutputPortMonitor>(out_fd));
  p->handle_ = p->spooler_->OpenPrinter(queue, Access::kAdminister);
  if (!p->handle_) {
    *error = "cannot open the job's printer: " + p->spooler_->last_error().message;
    return nullptr;
  }
  if (auto entry = OpenStorePrinter(queue, state_dir)) {
    p->from_store_ = true;
    if (!CopyEntry(*entry, *p->handle_)) {
      *error = "cannot copy the printer data of \"" + queue + "\"";
      return nullptr;
    }
  } else if (!InstallDefaults(queue, dir)) {
    *error = "cannot fill the printer data of \"" + queue + "\" from the device information";
    return nullptr;
  }
  return p;
}

}  // namespace vtx52::cups
