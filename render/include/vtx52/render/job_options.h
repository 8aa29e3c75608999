// Job options given by name (paper=..., copies=..., ...) applied to a job settings record, the
// way a user of the command line or a print dialog chooses them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "vtx52/engine/print_job.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::render {

enum class OptionError {
  kNone,
  kUsage,     // unknown option or a value that is not allowed
  kNotFound,  // a paper or medium the printer does not know
};

struct OptionResult {
  OptionError error = OptionError::kNone;
  std::string message;
  engine::Placement placement = engine::Placement::kAuto;
};

// The options this function knows, with their values, for help texts.
const char* JobOptionsHelp();

// Applies each "KEY=VALUE" to `devmode`; stops at the first bad one. Papers and media are
// looked up in the printer's stored lists by name (any case) or key.
OptionResult ApplyJobOptions(std::span<std::uint8_t, kDevmodeSize> devmode,
                             const platform::PrinterHandle& printer,
                             const std::vector<std::string>& options);

}  // namespace vtx52::render
