// Peer credentials of Unix socket connections and the groups of their users.
#include "peer.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace vtx52::statusd {

std::optional<Peer> PeerOf(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return std::nullopt;
  return Peer{cred.pid, cred.uid, cred.gid};
}

platform::Identity IdentityOf(const Peer& peer) {
  platform::Identity id;
  id.uid = peer.uid;
  id.groups.push_back(peer.gid);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(peer.uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return id;  // a user the database does not know has only the group the kernel gave
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  id.groups.insert(id.groups.end(), groups.begin(), groups.end());
  return id;
}

}  // namespace vtx52::statusd
