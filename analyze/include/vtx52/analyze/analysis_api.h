// The exports of libvtx52an, the status analysis: a status reply, a language monitor message or
// a communication state in, a StatusSummary with message entries out; and the status monitor's
// small settings (wake-up mode, window position, access check, driver directory).
//
// Printer names are UTF-8; printers are looked up in the default state directory. The analysis
// keeps one context per calling thread: the entry array a summary points at stays valid until
// the same thread's next GetCommandData, whatever other threads do.
#pragma once

#include <cstdint>

#include "vtx52/export.h"

// Types of GetCommandData.
inline constexpr std::int32_t kAnalyzeReply = 0;
inline constexpr std::int32_t kAnalyzeMonitorMessage = 1;
inline constexpr std::int32_t kAnalyzeCommunication = 2;

// `rs_module`: a handle of libvtx52rs from dlopen, whose GetChgTable and GetTable give the code
// maps and the message table. `summary`: a 48-byte StatusSummary the caller allocated.
// Returns 1, or 0 when the data cannot be used (the summary is then left as it was).
VTX52_EXPORT std::int32_t GetCommandData(void* rs_module, std::int32_t type, const void* data,
                                         std::uint32_t length, std::uint8_t* summary);
// The directory of the printer's driver files. `out_size` gets its length in bytes with the
// terminating zero; the text is copied only when `buffer_size` is at least that (else 0).
VTX52_EXPORT std::int32_t GetDriverFilePath(const char* printer_name, char* buffer,
                                            std::uint32_t buffer_size, std::uint32_t* out_size);
// The window (of the platform's window registry) that language monitor messages are posted to.
VTX52_EXPORT std::int32_t SetWindowHandle(std::uint64_t window);
// Start-up and display modes: menu numbers 40008/40009, 0/2013 and 40010/40011/40012.
VTX52_EXPORT std::int32_t SetWakeUpModeRegistratop(const char* printer_name, std::uint32_t start,
                                                   std::uint32_t topmost, std::uint32_t display);
VTX52_EXPORT std::int32_t GetWakeUpModeRegistratop(const char* printer_name, std::uint32_t* start,
                                                   std::uint32_t* topmost, std::uint32_t* display);
// The printer data value APSM_WINPOSITION.
VTX52_EXPORT std::int32_t SetWindowPoint(const char* printer_name, std::uint32_t value_type,
                                         const void* data, std::uint32_t size);
VTX52_EXPORT std::int32_t GetWindowPoint(const char* printer_name, void* buffer,
                                         std::uint32_t size);
// 1 when the calling user may administer the printer.
VTX52_EXPORT std::int32_t CheckAccess(const char* printer_name);
