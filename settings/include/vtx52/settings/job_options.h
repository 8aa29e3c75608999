// Job options given by name ("paper=...", "copies=2", "cut=on", or the standard lp -o names)
// applied to a job settings record for a printer, the way the command line chooses them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vtx52/platform/spooler.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/job_option_table.h"

namespace vtx52::settings {

enum class JobOptionError {
  kNone,
  kUsage,     // unknown option or a value that is not allowed
  kNotFound,  // a paper or medium the printer does not have
};

struct JobOptionsResult {
  JobOptionError error = JobOptionError::kNone;
  std::string message;
  Scaling scaling = Scaling::kAuto;
  bool orientation_given = false;  // an orientation was asked for: no turning to fit
  // A size of the user's own (Custom.WxH), in 0.1 mm: the validated record must still hold it.
  std::optional<std::pair<double, double>> custom_size;
};

// Applies each "NAME=VALUE" in order, then the paper's rules; stops at the first bad one.
// Papers and media are looked up in the printer's stored lists.
JobOptionsResult ApplyJobOptions(DevmodeSpan devmode, const platform::PrinterHandle& printer,
                                 const std::vector<std::string>& options);

// The options with their values and the defaults of a newly added printer, one per line pair.
std::string JobOptionsHelp();

}  // namespace vtx52::settings
