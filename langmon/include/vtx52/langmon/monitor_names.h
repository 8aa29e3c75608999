// The names by which the language monitor and a status monitor find each other, and the files
// that stand for them: the lock a running status monitor holds and the socket it reads
// messages from.
//
// The names are the ones every status monitor of the package agrees on (the mutex name with its
// long-name checksum, the mailslot name). Printer and port names may hold '/', '..' or several
// hundred bytes, so the files are named by a fixed prefix and a hash of the printer and port
// names, in the run directory of the user the status monitor runs for. The hash keeps the two
// names apart, so pairs that the mutex name runs together ("ab" + "c", "a" + "bc") or cuts to the
// same 255 units still get files of their own; the lock file holds the mutex name.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vtx52::langmon {

// "Global\" followed by the printer name and the port name, each with '\' turned into '|'. When
// 2 × (UTF-16 length of both) + 18 exceeds 520, the text is cut to its first 255 UTF-16 units
// and the decimal 16-bit sum of all units of both changed names is appended.
std::string MonitorMutexName(std::string_view printer_name, std::string_view port_name);

// "\\.\mailslot\" + printer name + "\lmtosm\" + port name, the names unchanged.
std::string MailslotName(std::string_view printer_name, std::string_view port_name);

// The run directory of the status monitors of the user `uid`: $VTX52_RUN_DIR when set; else for
// the calling user $XDG_RUNTIME_DIR/vtx52; else /run/user/UID/vtx52.
std::filesystem::path MonitorRunDir(uid_t uid);

// "sm-" + 16 hex digits of a hash of the printer and port names + ".lock".
std::filesystem::path MonitorLockPath(const std::filesystem::path& run_dir,
                                      std::string_view printer_name, std::string_view port_name);
// The same + ".sock".
std::filesystem::path MailslotPath(const std::filesystem::path& run_dir,
                                   std::string_view printer_name, std::string_view port_name);

}  // namespace vtx52::langmon
