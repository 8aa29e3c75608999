// Exit codes of vtx52, the same for every sub-command.
#pragma once

namespace vtx52::cli {

enum ExitCode : int {
  kOk = 0,
  kFailed = 1,    // the operation ran and failed, or a check found a fault
  kUsage = 2,     // bad command line or option value
  kNotFound = 3,  // a printer, file or other named thing does not exist
  kBadInput = 4,  // an input file is unreadable, malformed or unsupported
  kNoAccess = 5,  // the user may not do this (printer administration, file permissions)
};

}  // namespace vtx52::cli
