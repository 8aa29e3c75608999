// Who is at the other end of a local socket, as the kernel vouches for it.
#pragma once

#include <sys/types.h>

#include <optional>

#include "vtx52/platform/spooler.h"

namespace vtx52::statusd {

struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The credentials of the process that connected a Unix socket (SO_PEERCRED).
std::optional<Peer> PeerOf(int fd);

// The peer's user with its groups from the user database, for the printer store's access rule.
platform::Identity IdentityOf(const Peer& peer);

}  // namespace vtx52::statusd
