// Folders and files that only their user may change: checking them, and making folders that way.
// A folder another user can write lets that user swap what the package reads and writes there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace vtx52 {

// Who may own a folder or file the package trusts besides the user it runs as.
enum class Owners {
  kUser,        // only the user
  kUserOrRoot,  // also root, for a store the system keeps
};

// Empty when `st`, the status of `path`, belongs to the user this process runs as (or root, if
// `owners` allows) and neither its group nor others may write it. Otherwise what is wrong and,
// where the user can mend it, the command that does.
std::string WhyNotPrivate(const std::filesystem::path& path, const struct stat& st, Owners owners);

// Makes the folder `path` with mode 0700 in its existing parent, or takes the folder that is there
// already. Refuses a link (never followed), anything that is not a folder, and a folder that
// another user owns or may write. Empty on success, else why.
std::string MakePrivateFolder(const std::filesystem::path& path);

}  // namespace vtx52
