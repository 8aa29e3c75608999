// Checking that folders and files belong to the user alone, and making private folders.
#include "vtx52/private_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vtx52 {
namespace {

// `path` as one word a shell reads back unchanged, for the commands in messages.
std::string ShellWord(const std::string& path) {
  if (path.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos)
    return path;
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string WhyNotPrivate(const std::filesystem::path& path, const struct stat& st, Owners owners) {
  const uid_t me = ::geteuid();
  if (st.st_uid != me && !(owners == Owners::kUserOrRoot && st.st_uid == 0))
    return path.string() + " belongs to another user (uid " + std::to_string(st.st_uid) +
           ", you are uid " + std::to_string(me) +
           "), who could change what is kept there; use one of your own";
  const mode_t writable = st.st_mode & (S_IWGRP | S_IWOTH);
  if (writable) {
    const char* who = writable == (S_IWGRP | S_IWOTH) ? "its group and all users"
                      : writable == S_IWGRP           ? "its group"
                                                      : "all users";
    return path.string() + " may be written by " + who +
           ", who could change what is kept there; make it yours alone with: chmod go-w " +
           ShellWord(path.string());
  }
  return {};
}

std::string MakePrivateFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create the folder " + path.string() + ": " + std::strerror(errno);
  // Opened without following a link, then checked through that descriptor, so that what was
  // checked is the folder itself and not whatever a name points to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    if (why == ELOOP || why == ENOTDIR)
      return path.string() + " is not a folder (a link or a file is in its place); remove it";
    return "cannot open the folder " + path.string() + ": " + std::strerror(why);
  }
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0)
    error = "cannot read the status of " + path.string() + ": " + std::strerror(errno);
  else
    error = WhyNotPrivate(path, st, Owners::kUser);
  ::close(fd);
  return error;
}

}  // namespace vtx52
