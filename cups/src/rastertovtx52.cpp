// rastertovtx52: the CUPS filter of the BLX-7700C. CUPS raster in (a file or standard input),
// the printer's command stream on standard output, progress and errors on standard error.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "vtx52/cups/filter_job.h"

namespace {

namespace fs = std::filesystem;
using vtx52::cups::FilterRequest;

constexpr char kUsage[] =
    "Usage: rastertovtx52 job-id user title copies options [file]\n"
    "A CUPS filter: reads CUPS raster (the file, or standard input) and writes the command\n"
    "stream of the Brightlane BLX-7700C to standard output. CUPS sets PRINTER (the queue, looked\n"
    "up in the vtx52 printer store; VTX52_STATE_DIR names the store) and PPD. CONTENT_TYPE is\n"
    "the job's original type; the input is checked by its own header.\n";

void Message(const char* level, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", level, text.c_str());
  std::fflush(stderr);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A private directory for the job under the temporary directory CUPS gives the filter.
fs::path MakeWorkDir() {
  std::string tmpl = (fs::temp_directory_path() / "rastertovtx52-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
}

bool CopyStdin(const fs::path& to) {
  FILE* out = std::fopen(to.c_str(), "wbx");
  if (!out) return false;
  char buf[65536];
  bool ok = true;
  for (ssize_t n; (n = read(0, buf, sizeof buf)) != 0;) {
    if (n < 0 || std::fwrite(buf, 1, static_cast<std::size_t>(n), out) != static_cast<size_t>(n)) {
      ok = false;
      break;
    }
  }
  return std::fclose(out) == 0 && ok;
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
    if (!CopyStdin(request.raster)) {
      Message("ERROR", "cannot read the raster from standard input");
      fs::remove_all(request.work_dir);
      return 1;
    }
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
  std::error_code ec;
  fs::remove_all(request.work_dir, ec);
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
  FilterRequest request;
  std::string why;
  if (!ReadRequest(argc, argv, request, &why)) {
    Message("ERROR", why);
    std::fputs(kUsage, stderr);
    return 1;
  }
  return Run(request);
}
