// rastertovtx52: the CUPS filter of the BLX-7700C. CUPS raster in (a file or standard input),
// the printer's command stream on standard output, progress and errors on standard error.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "vtx52/cups/filter_job.h"
#include "vtx52/cups/raster_input.h"
#include "vtx52/main_guard.h"

namespace {

namespace fs = std::filesystem;
using vtx52::cups::FilterRequest;

constexpr char kUsage[] =
    "Usage: rastertovtx52 job-id user title copies options [file]\n"
    "A CUPS filter: reads CUPS raster (the file, or standard input) and writes the command\n"
    "stream of the Brightlane BLX-7700C to standard output. CUPS sets PRINTER (the queue, looked\n"
    "up in the vtx52 printer store; VTX52_STATE_DIR names the store) and PPD. CONTENT_TYPE is\n"
    "the job's original type; the input is checked by its own header. Standard input is read\n"
    "page by page and refused at its first bytes when it is not CUPS raster; a page may hold at\n"
    "most 4 GiB of pixels, a job at most 16 GiB of raster.\n";

void Message(const char* level, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", level, text.c_str());
  std::fflush(stderr);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The job's private directory, removed by whichever comes first: the end of the job or a
// signal that stops it. Both are never destroyed, because the signal thread may still use them
// while the process runs its exit.
std::mutex& WorkDirMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
fs::path& WorkDir() {
  static auto* dir = new fs::path;
  return *dir;
}

// A private directory for the job under the temporary directory CUPS gives the filter.
fs::path MakeWorkDir() {
  std::lock_guard lock(WorkDirMutex());
  std::string tmpl = (fs::temp_directory_path() / "rastertovtx52-XXXXXX").string();
  WorkDir() = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  return WorkDir();
}

void RemoveFolder(const fs::path& dir) {
  // The job may still be adding files while the folder goes; a second pass takes those.
  std::error_code ec;
  for (int pass = 0; pass < 3 && fs::exists(dir, ec); ++pass) fs::remove_all(dir, ec);
}

void RemoveWorkDir() {
  std::lock_guard lock(WorkDirMutex());
  if (WorkDir().empty()) return;
  RemoveFolder(WorkDir());
  WorkDir().clear();
}

// CUPS cancels a job with SIGTERM. The signals that end the filter are taken by one thread
// (they are blocked everywhere else), which removes the job's directory and then lets the
// signal end the process as it would have.
void WatchStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([stops] {
    int got = 0;
    while (sigwait(&stops, &got) != 0) {
    }
    // The lock is kept until the process ends, so the job can neither make a new folder nor
    // forget this one meanwhile.
    std::unique_lock lock(WorkDirMutex());
    const fs::path dir = WorkDir();
    if (!dir.empty()) RemoveFolder(dir);
    ::signal(got, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, got);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // The job keeps running until the signal lands; a file it was opening in the folder as it
    // went may have brought the folder back.
    if (!dir.empty()) RemoveFolder(dir);
    raise(got);
    _exit(1);
  }).detach();
}

// Checks the command line and environment; fills the request or says what is wrong.
bool ReadRequest(int argc, char** argv, FilterRequest& r, std::string* why) {
  if (argc < 6 || argc > 7) {
    *why = "expected job-id user title copies options [file]";
    return false;
  }
  const std::string_view copies = argv[4];
  const auto [end, ec] = std::from_chars(copies.data(), copies.data() + copies.size(), r.copies);
  if (ec != std::errc() || end != copies.data() + copies.size() || r.copies < 1) {
    *why = "bad copies \"" + std::string(copies) + "\"";
    return false;
  }
  r.queue = Env("PRINTER");
  if (r.queue.empty()) {
    *why = "PRINTER is not set";
    return false;
  }
  r.title = argv[3];
  r.options = vtx52::cups::ParseOptionString(argv[5]);
  r.ppd = Env("PPD");
  r.state_dir = Env("VTX52_STATE_DIR");
  if (argc == 7) r.raster = argv[6];
  return true;
}

int Run(FilterRequest& request) {
  request.work_dir = MakeWorkDir();
  if (request.work_dir.empty()) {
    Message("ERROR", "cannot make a working directory in " + fs::temp_directory_path().string());
    return 1;
  }
  if (request.raster.empty()) {
    request.raster = request.work_dir / "input.ras";
    const auto copy = vtx52::cups::CopyRasterInput(STDIN_FILENO, request.raster);
    if (!copy.ok) {
      Message("ERROR", "standard input: " + copy.error);
      RemoveWorkDir();
      return 1;
    }
    Message("DEBUG", "took " + std::to_string(copy.pages) + " page(s), " +
                         std::to_string(copy.bytes) + " bytes of raster from standard input");
  }
  Message("DEBUG", "device " + Env("DEVICE_URI") + ", queue " + request.queue);
  vtx52::cups::FilterReport report;
  report.info = [](const std::string& t) { Message("INFO", t); };
  report.debug = [](const std::string& t) { Message("DEBUG", t); };
  report.page = [](int page, int copies) {
    std::fprintf(stderr, "PAGE: %d %d\n", page, copies);
    std::fflush(stderr);
  };
  const auto outcome = vtx52::cups::RunFilterJob(request, STDOUT_FILENO, report);
  RemoveWorkDir();
  if (!outcome.ok) {
    Message("ERROR", outcome.error);
    return 1;
  }
  Message("INFO", "Printed " + std::to_string(outcome.pages) + " page(s)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  WatchStopSignals();
  FilterRequest request;
  std::string why;
  if (!ReadRequest(argc, argv, request, &why)) {
    Message("ERROR", why);
    std::fputs(kUsage, stderr);
    return 1;
  }
  return vtx52::RunGuarded("ERROR: ", [&] { return Run(request); });
}
