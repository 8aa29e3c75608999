// Diagnostic output: the job-long line logs written as bitmaps at close, and the plane dump.
//
// Files go to a per-user directory: $VTX52_LOG_DIR, else $XDG_STATE_HOME/vtx52, else
// ~/.local/state/vtx52; logs in its "logbmp" folder, the dump in "bmpout". Folders are made
// private (0700); logs are created new, never over an existing file, and no link is followed.
#pragma once

#include <cstdint>
#include <string>

#include "context.h"
#include "line_setup.h"

namespace vtx52::cc {

enum LogKind { kLogInput = 0, kLogMatched = 1, kLogSeparated = 2 };

// Keeps the RGB work line (input and matched logs) or the separated line as row lineNumber.
void AppendLog(Mcc4Context& c, const LineSetup& s, LogKind kind);
// Writes each log that holds rows as MccIniRGB / MccLutRGB / MccRltCMYK + NNN + .bmp.
void WriteLogs(const Mcc4Context& c);
// Writes the three planes of the work line to RGBData_R.txt, _G and _B (the last line only).
void DumpPlanes(const Mcc4Context& c, const LineSetup& s);

// The directory the files go to (not created).
std::string LogRoot();

}  // namespace vtx52::cc
