// One CUPS filter job: CUPS raster in, the printer's command stream out. The raster becomes a
// page source of the graphics engine, the job's options become the job settings record, and
// the rendering driver and command transform of `vtx52 print` make the stream.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vtx52/cups/job_settings.h"

namespace vtx52::cups {

struct FilterRequest {
  std::string queue;  // the CUPS queue name: the printer's name in the package's store
  std::string title;
  int copies = 1;
  OptionMap options;                // the job's options
  std::filesystem::path ppd;        // the queue's PPD (its defaults); empty: none
  std::filesystem::path raster;     // the CUPS raster file
  std::filesystem::path work_dir;   // a private directory for the job's own printer store
  std::filesystem::path state_dir;  // the package's store; empty: the default one
};

// How the job reports to CUPS (INFO:, PAGE:, ERROR: lines in the filter).
struct FilterReport {
  std::function<void(const std::string&)> info;
  std::function<void(const std::string&)> debug;
  std::function<void(int page, int copies)> page;
};

struct FilterOutcome {
  bool ok = false;
  int pages = 0;
  std::string error;  // what failed, when !ok
};

// The first page's header of a CUPS or PWG raster file; nullopt with a message when the file
// holds no readable page.
std::optional<RasterPage> ReadFirstRasterPage(const std::filesystem::path& raster,
                                              std::string* error);

// Prints the raster to `out_fd`. Nothing of the package's store is changed: the job runs on a
// private copy of the queue's printer entry (or of the installation defaults when the store
// has no printer of that name).
FilterOutcome RunFilterJob(const FilterRequest& request, int out_fd, const FilterReport& report);

}  // namespace vtx52::cups
