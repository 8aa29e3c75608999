// The printer command builders of libvtx52di: each copies a command template of the device
// information into the caller's buffer and appends the parameters it computes.
//
// Every builder takes the handle, the buffer's capacity, the buffer and the command length, and
// returns 1 on success, 0 on failure. The size of the whole command is worked out first and
// nothing is written unless it fits; when it does not, the length is set to the size needed
// (for DifmGetEsc_m at least the estimate the setting block gives) and 0 is returned, so a
// caller may ask with capacity 0 and a null buffer. Any other failure (unknown selector, missing
// or malformed template, bad argument) sets the length to 0.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vtx52/difm.h"
#include "vtx52/export.h"

// Job header (template 6000).
VTX52_EXPORT std::int32_t DifmGetEsc_K(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length);
// Compression off (0) or on (1).
VTX52_EXPORT std::int32_t DifmGetEsc_b(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint32_t compression);
// Operation command: selector 0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12 or 13.
VTX52_EXPORT std::int32_t DifmGetEsc_c(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint32_t selector);
// Utility print of the kind in *kind (0, 1, 3, 4, 5 or 10), stamped with the local date and time.
VTX52_EXPORT std::int32_t DifmGetEsc_z(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       const std::uint8_t* kind);
// Page setup from a 1384-byte DriverDevmode. A record without the driver's signature is taken
// as a caller-prepared block: its first 32 bytes are sent, followed by 8 zero bytes.
VTX52_EXPORT std::int32_t DifmGetEsc_p(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       const std::uint8_t* devmode);
// Page setup from a caller-prepared 32-byte block (followed by 8 zero bytes), without looking
// for a signature.
VTX52_EXPORT std::int32_t DifmGetEsc_pPrepared(DifmHandle handle, std::uint32_t capacity,
                                               std::uint8_t* buffer, std::uint32_t* length,
                                               const std::uint8_t* block32);
// The 40-byte page setup block of a 1384-byte DriverDevmode, without a template. Returns 1, or 0
// for a null argument.
VTX52_EXPORT std::int32_t DifmPageSetupBlock(const std::uint8_t* devmode, std::uint8_t* block40);
// Copies.
VTX52_EXPORT std::int32_t DifmGetEsc_n(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint16_t copies);
// Feed of `lines` lines.
VTX52_EXPORT std::int32_t DifmGetEsc_e(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint16_t lines);
// `count` blank raster blocks.
VTX52_EXPORT std::int32_t DifmGetEsc_E(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint16_t count);
// Raster block header: bytes of one plane block, raster type 1-6.
VTX52_EXPORT std::int32_t DifmGetEsc_u(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint32_t byteCount, std::uint32_t type);
// Raster data of up to 0xFFFF bytes (the data follows the command).
VTX52_EXPORT std::int32_t DifmGetEsc_f(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint16_t dataLength);
// Raster data with a 32-bit length.
VTX52_EXPORT std::int32_t DifmGetEsc_F(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint32_t dataLength);
// Page end (type 1) or job end (type 2); a non-zero value replaces the template's bytes 4-5.
// Byte 7 is the flag byte the caller fills.
VTX52_EXPORT std::int32_t DifmGetEsc_s(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       std::uint16_t value, std::uint32_t type);
// Settings from the 128-byte setting block (offsets in vtx52::devinfo::setting below).
VTX52_EXPORT std::int32_t DifmGetEsc_m(DifmHandle handle, std::uint32_t capacity,
                                       std::uint8_t* buffer, std::uint32_t* length,
                                       const std::uint8_t* block);

namespace vtx52::devinfo {

inline constexpr std::size_t kSettingBlockSize = 128;

// Offsets in the setting block of DifmGetEsc_m. Integers are little-endian; the caller zero-fills
// the block and sets what it needs. "Enable" words switch a sub-command on when non-zero.
namespace setting {
inline constexpr std::size_t kCount = 0;             // u16: sub-commands emitted, copied as is
inline constexpr std::size_t kSleepEnable = 4;       // u32: 7000 (or 7013 when the value is 255)
inline constexpr std::size_t kSleepValue = 8;        // u32
inline constexpr std::size_t kRegisterEnable = 12;   // u32: 7001
inline constexpr std::size_t kRegisterData = 16;     // 20 bytes
inline constexpr std::size_t kDotCountKind = 36;     // u8: 1 = 7002, 2 = 7004
inline constexpr std::size_t kDotCountBlocks = 38;   // u16: n, at most 2730
inline constexpr std::size_t kDotCountValues = 40;   // pointer to 6 x n u32 values
inline constexpr std::size_t kSpecialEnable = 48;    // u32: 7006
inline constexpr std::size_t kSpecialFirst = 52;     // u8
inline constexpr std::size_t kStoreEnable = 56;      // u32: 7014
inline constexpr std::size_t kDateEnable = 60;       // u32: 7003
inline constexpr std::size_t kCarried64 = 64;        // u8, never emitted
inline constexpr std::size_t kCarried65 = 65;        // u8, never emitted
inline constexpr std::size_t kPaperTypeEnable = 88;  // u32: 7005
inline constexpr std::size_t kPaperTypeValue = 92;   // u16
inline constexpr std::size_t kBareCode = 94;         // u16: sent as a bare sub-command code
inline constexpr std::size_t kCutEnable = 96;        // u32: 7007
inline constexpr std::size_t kCutStop = 100;         // u8
inline constexpr std::size_t kCutPosition = 101;     // u8
inline constexpr std::size_t kTearSelector = 104;    // u32: 35 7017; 36-38 7016; 39-41 7015
inline constexpr std::size_t kTearValue = 108;       // u16, for 7016
inline constexpr std::size_t kTearPosKind = 112;     // u32: 43 7018, 42 7021
inline constexpr std::size_t kTearPosValue = 116;    // u32, low byte for 7018
inline constexpr std::size_t kCalibrate = 120;       // u8: 7019
inline constexpr std::size_t kSpecialSecond = 121;   // u8
inline constexpr std::size_t kOptionSwitch = 122;    // u8: 7022
inline constexpr std::size_t kOptionQuery = 123;     // u8: 7023
inline constexpr std::size_t kOptionSet1 = 124;      // u8: 7024
inline constexpr std::size_t kOptionSet2 = 125;      // u8: 7025
inline constexpr std::size_t kOptionSet3 = 126;      // u8: 7026
}  // namespace setting

// Runs a builder, given as a callable (capacity, buffer, length) -> int, into a new vector sized
// to what it asks for. nullopt when it fails for any reason but room.
template <typename Build>
std::optional<std::vector<std::uint8_t>> BuildCommand(Build build) {
  std::vector<std::uint8_t> out(64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t length = 0;
    if (build(static_cast<std::uint32_t>(out.size()), out.data(), &length) != 0) {
      out.resize(length);
      return out;
    }
    if (length <= out.size()) return std::nullopt;
    out.resize(length);
  }
  return std::nullopt;
}

}  // namespace vtx52::devinfo
