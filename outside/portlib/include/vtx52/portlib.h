// Port communication library VTX52PC: status, device ID, raw writes and reset of the printer
// behind a port. Callers load libvtx52pc.so at run time and resolve the functions by name.
//
// Ports: "socket://HOST:PORT" (a printer's raw TCP port; status is asked on its own connection,
// see docs/printer-protocol.md), "usb:/dev/usb/lpN" (a USB printer class device: the same
// status session over the device, the device ID from the class request) and "file:" /
// "FILE:" / "file:PATH" (print to file: no status; a file port naming a USB printer class
// device is a USB port).
// Every socket operation runs under a time-out (VTX52PC_TIMEOUT_MS, default 3000 ms).
#pragma once

#include <cstdint>

extern "C" {

// An open port; only the library looks inside.
typedef struct KwpPort* KwpHandle;

// Words of the information block that KWPGetDeviceID fills (seven 64-bit words).
enum KwpInfoWord {
  kKwpInfoIdLength = 0,     // length of the device ID text, without its terminating zero
  kKwpInfoPortKind = 1,     // 1 socket port, 2 file port, 3 USB port
  kKwpInfoProtocol = 2,     // version of the printer's status protocol
  kKwpInfoTcpPort = 3,      // TCP port number of a socket port, 0 for the others
  kKwpInfoReserved4 = 4,    // 0
  kKwpInfoInkWarnings = 5,  // non-zero when the printer reports ink warnings in its status
  kKwpInfoReserved6 = 6,    // 0
  kKwpInfoWords = 7,
};

enum KwpPortKind { kKwpPortSocket = 1, kKwpPortFile = 2, kKwpPortUsb = 3 };

// Open the named port. mode 1 = status queries, 2 = status queries and control (reset);
// flags are accepted and not used. Result: 1 success; 0 bad arguments or a port kind this
// library does not serve; -1 the printer cannot be reached.
__attribute__((visibility("default"))) std::int32_t KWPOpenPort(const char* printer_name,
                                                                const char* port_name,
                                                                std::int32_t mode,
                                                                std::int32_t flags,
                                                                KwpHandle* port);

// Ask the printer for its status reply text; up to `size` bytes land in `buffer`, their number
// in `*count`. Result: 1 success (count 0 when the printer had nothing to say); 0 failure
// (bad arguments, a file port: no status); -1 the printer stopped answering or the connection
// broke (time-out, reset).
__attribute__((visibility("default"))) std::int32_t KWPReadPort(KwpHandle port,
                                                                std::uint8_t* buffer,
                                                                std::uint32_t size,
                                                                std::uint32_t* count);

// Hand bytes to the printer on the status connection (information record requests and other
// short commands). Result: 1 and `*written` = length on success, else 0 and `*written` = 0.
__attribute__((visibility("default"))) std::int32_t KWPWritePort(KwpHandle port,
                                                                 const std::uint8_t* bytes,
                                                                 std::uint32_t length,
                                                                 std::uint32_t* written);

// Reset the printer's port. code 0 or 2: cancel the job in progress; 10, 11, 12: the status
// monitor's three printer commands. Result 1 success, 0 failure. A file port has nothing to
// reset and succeeds.
__attribute__((visibility("default"))) std::int32_t KWPResetPort(KwpHandle port, std::int32_t code);

// The printer's device ID text. With a null buffer: the size needed (text and terminating
// zero), 0 when it cannot be read. Otherwise: 1 with the text copied and the information block
// (when given) filled, 0 when it cannot be read or does not fit.
__attribute__((visibility("default"))) std::int32_t KWPGetDeviceID(KwpHandle port, char* buffer,
                                                                   std::uint32_t size,
                                                                   std::uint64_t* info);

// Close the port and clear the handle. Result non-zero on success, 0 for a null handle.
__attribute__((visibility("default"))) std::int32_t KWPClosePort(KwpHandle* port);

}  // extern "C"

namespace vtx52::pc {

// File name of the library, loaded from the caller's own directory.
inline constexpr const char* kLibraryName = "libvtx52pc.so";

using OpenPortFn = decltype(&KWPOpenPort);
using ReadPortFn = decltype(&KWPReadPort);
using WritePortFn = decltype(&KWPWritePort);
using ResetPortFn = decltype(&KWPResetPort);
using GetDeviceIdFn = decltype(&KWPGetDeviceID);
using ClosePortFn = decltype(&KWPClosePort);

// The size of a status read that every caller in the package uses.
inline constexpr std::uint32_t kStatusReadSize = 5120;

}  // namespace vtx52::pc
