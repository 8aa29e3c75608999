// Sending a job over a TCP connection with a time limit, and knowing when the printer has it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vtx52::platform {

// Sends all of `bytes` on the non-blocking socket `fd`. Fails (with the reason in `error`) when
// the peer takes nothing for `idle_ms` or the connection breaks; a slow peer that keeps taking
// data is waited for.
bool SendWithin(int fd, std::span<const std::uint8_t> bytes, int idle_ms, std::string& error);

// Ends the sending side of `fd` and waits until the peer closes the connection, which it does
// only after it has read everything. Bytes still in our send queue are not delivered: a peer
// that dies with them, resets the connection or neither reads nor closes for `idle_ms` fails
// the delivery. Whatever the peer sends back meanwhile is read and dropped.
bool AwaitPeerClose(int fd, int idle_ms, std::string& error);

}  // namespace vtx52::platform
