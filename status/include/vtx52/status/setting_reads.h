// Readers of single printer settings and fields from fresh status replies: the head
// registration record, the ink warning detail and the setting codes of GetSettingStatus.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "vtx52/platform/spooler.h"
#include "vtx52/platform/windows.h"
#include "vtx52/status/parsed_status.h"
#include "vtx52/status/query.h"

namespace vtx52::status {

inline constexpr std::size_t kRegistrationRecordSize = 12;
// The out word of code 31 when no tear-off data came, and when the query failed.
inline constexpr std::uint32_t kTearOffNotReported = 0x99999999u;
inline constexpr std::uint32_t kTearOffQueryFailed = 0xFFFFFFFFu;
// The printer data value that keeps the tear-off data read by code 31.
inline constexpr char kSpecialTearOffValue[] = "APUI_SPECIALTEAROFF";

// REX value bytes 3, 4, 5, 2, then 0, 0, then 11, 12, 13, 10, then 0, 0; empty unless REX
// carries all 13 value bytes.
std::optional<std::array<std::uint8_t, kRegistrationRecordSize>> RegistrationRecord(
    const ParsedStatus& status);

// The detail of the last of the first three DWS entries whose code is 1 (0 when none); empty
// without a complete DWS entry to read.
std::optional<std::uint8_t> InkWarningDetail(const ParsedStatus& status);

// The out buffer size of each GetSettingStatus code (0 for codes without one).
std::size_t SettingOutSize(std::int32_t code);

struct SettingOptions {
  // Code 31: attempts and the pause between them.
  int tear_off_attempts = 101;
  std::chrono::milliseconds tear_off_pause{100};
  // Codes 39-41: the pause between queries and when to give up.
  std::chrono::milliseconds restart_pause{100};
  std::chrono::milliseconds restart_limit{std::chrono::seconds(120)};
  platform::StopSignal* stop = nullptr;
};

// GetSettingStatus with the out buffer's capacity: nothing is written past `out`, which must
// hold at least SettingOutSize(code) bytes (code 31: any size; as many data bytes as fit).
std::int32_t ReadSetting(platform::PrinterHandle& printer, std::int32_t code,
                         std::span<std::uint8_t> out, const SettingOptions& options = {});

// AnalyzeBSCCRegData and AnalyzeBSCCInkWsData without the null checks.
std::int32_t ReadRegistration(const platform::PrinterHandle& printer,
                              std::span<std::uint8_t, kRegistrationRecordSize> record);
std::int32_t ReadInkWarning(const platform::PrinterHandle& printer, std::uint8_t& out);

}  // namespace vtx52::status
