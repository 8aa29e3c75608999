// Answers of ports to the spooler's port queries: texts, and the device ID of a printer on a raw
// TCP port, asked on a status session of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtx52::platform {

// Sends "DEVICEID" on the connected non-blocking socket `fd` and reads the framed answer
// ("OK <n>" then n bytes). Nothing when the printer refuses, breaks off or takes longer than
// `timeout_ms` in all.
std::optional<std::string> AskDeviceId(int fd, int timeout_ms);

// A text answer: its bytes and a terminating zero.
std::vector<std::uint8_t> PortTextAnswer(std::string_view text);

// What each kind of port calls itself when asked for its description.
inline constexpr std::string_view kFilePortDescription = "VTX52 file port";
inline constexpr std::string_view kNullPortDescription = "VTX52 null port";
inline constexpr std::string_view kSocketPortDescription = "VTX52 raw TCP port";
inline constexpr std::string_view kUsbPortDescription = "VTX52 USB printer port";

}  // namespace vtx52::platform
