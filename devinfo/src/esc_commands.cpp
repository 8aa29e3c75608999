// The builders of the short commands: job header, compression, operation, utility print, copies,
// feed, blank blocks, raster block header, raster data and page or job end.
#include <array>

#include "esc_core.h"
#include "vtx52/difm_esc.h"

using namespace vtx52::devinfo::esc;
using vtx52::Bytes;

namespace {

// A command whose template is all of it: ESC, letter, length, data.
constexpr Shape TemplateOnly(char letter) {
  // Shape fields in order: letter, minimum size 4, no exact size, a little-endian length at bytes
  // 2-3, 0 bytes appended. The template's carried length must therefore equal its own size minus
  // 4.
  return {letter, 4, false, true, 0};
}
// A command followed by a 16-bit big-endian count and two zero bytes.
constexpr Shape Counted(char letter) {
  // Here 4 bytes are appended, so the template's carried length must count them. A 4-byte template
  // must carry 4, and a 6-byte one must carry 6.
  return {letter, 4, false, true, 4};
}

constexpr Choice kCompression[] = {{0, 6021}, {1, 6022}};
// Selectors 3 and 6 have no entry, so Choose returns nullopt and the builder fails with length 0.
constexpr Choice kOperation[] = {{0, 6031},  {1, 6030},  {2, 6029},  {4, 6033},
                                 {5, 6032},  {7, 6034},  {8, 6035},  {9, 6038},
                                 {10, 6039}, {11, 6040}, {12, 6041}, {13, 6042}};
constexpr Choice kUtilityPrint[] = {{0, 6025}, {1, 6026}, {3, 6027},
                                    {4, 6028}, {5, 6036}, {10, 6037}};
constexpr Choice kRasterHeader[] = {{1, 6006}, {2, 6009}, {3, 6005},
                                    {4, 6008}, {5, 6004}, {6, 6007}};
constexpr Choice kEnd[] = {{1, 6013}, {2, 6014}};

// The 12 date digits plus these zeros make 22 appended bytes.
constexpr std::size_t kDateZeros = 10;
// TemplateFor rejects a raster header template shorter than this.
constexpr std::size_t kPlaneTextEnd = 12;  // ESC, letter, length and the 8-byte plane text
constexpr std::size_t kEndFixedPart = 8;   // ESC, letter, length, value, type, flags
constexpr std::size_t kEndValue = 4;
constexpr std::size_t kEndType = 6;

// An unknown selector reaches here as nullopt and fails before any lookup, so the length is 0
// rather than a size.
std::int32_t TemplateCommand(DifmHandle h, const Out& out, std::optional<std::uint32_t> id,
                             char letter) {
  if (!id) return Fail(out);
  const auto t = TemplateFor(h, *id, TemplateOnly(letter));
  return t ? Emit(out, *t, {}) : Fail(out);
}

std::int32_t CountCommand(DifmHandle h, const Out& out, std::uint32_t id, char letter,
                          std::uint16_t count) {
  const auto t = TemplateFor(h, id, Counted(letter));
  if (!t) return Fail(out);
  // The array is zero-initialised, so only the first two bytes change. A count of 300 gives 01 2C
  // 00 00.
  std::array<std::uint8_t, 4> p{};
  vtx52::StoreBe16(p.data(), count);
  return Emit(out, *t, p);
}

}  // namespace

VTX52_EXPORT std::int32_t DifmGetEsc_K(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length) {
  // The job header appends nothing, so the command is the template exactly as stored.
  return TemplateCommand(h, {capacity, buffer, length}, 6000, 'K');
}

VTX52_EXPORT std::int32_t DifmGetEsc_b(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint32_t compression) {
  return TemplateCommand(h, {capacity, buffer, length}, Choose(kCompression, compression), 'b');
}

VTX52_EXPORT std::int32_t DifmGetEsc_c(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint32_t selector) {
  return TemplateCommand(h, {capacity, buffer, length}, Choose(kOperation, selector), 'c');
}

VTX52_EXPORT std::int32_t DifmGetEsc_z(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, const std::uint8_t* kind) {
  const Out out{capacity, buffer, length};
  // A null kind is treated like an unknown kind.
  const auto id = kind ? Choose(kUtilityPrint, *kind) : std::nullopt;
  if (!id) return Fail(out);
  // The digits are taken before the lookup because their count sets the appended size the
  // template's length must cover. DateTimeDigits always returns 12 characters, zeros when the
  // local time cannot be read.
  const std::string digits = DateTimeDigits();
  // With a 4-byte template, the carried length must be 26: 0 own data bytes plus 22 appended.
  const auto t = TemplateFor(h, *id, {'z', 4, false, true, digits.size() + kDateZeros});
  if (!t) return Fail(out);
  std::vector<std::uint8_t> p(digits.begin(), digits.end());
  p.resize(p.size() + kDateZeros, 0);
  return Emit(out, *t, p);
}

VTX52_EXPORT std::int32_t DifmGetEsc_n(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint16_t copies) {
  return CountCommand(h, {capacity, buffer, length}, 6020, 'n', copies);
}

VTX52_EXPORT std::int32_t DifmGetEsc_e(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint16_t lines) {
  return CountCommand(h, {capacity, buffer, length}, 6003, 'e', lines);
}

VTX52_EXPORT std::int32_t DifmGetEsc_E(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint16_t count) {
  return CountCommand(h, {capacity, buffer, length}, 6012, 'E', count);
}

VTX52_EXPORT std::int32_t DifmGetEsc_u(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint32_t byteCount,
                                       std::uint32_t type) {
  const Out out{capacity, buffer, length};
  // Raster types outside 1-6 fail here. For example, type 3 selects template 6005.
  const auto id = Choose(kRasterHeader, type);
  if (!id) return Fail(out);
  const auto t = TemplateFor(h, *id, {'u', kPlaneTextEnd, false, true, 4});
  if (!t) return Fail(out);
  std::array<std::uint8_t, 4> p{};
  // The plane block's byte count is written big-endian. 1000 gives 00 00 03 E8.
  vtx52::StoreBe32(p.data(), byteCount);
  return Emit(out, *t, p);
}

VTX52_EXPORT std::int32_t DifmGetEsc_f(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint16_t dataLength) {
  const Out out{capacity, buffer, length};
  // The template must be exactly ESC 'f' and carry no length field. The two length bytes come only
  // from this builder, so the whole command is 4 bytes.
  const auto t = TemplateFor(h, 6010, {'f', 2, true, false, 0});
  if (!t) return Fail(out);
  std::array<std::uint8_t, 2> p{};
  // Unlike the counted commands, this length is little-endian. 0x1234 gives 34 12.
  vtx52::StoreLe16(p.data(), dataLength);
  return Emit(out, *t, p);
}

VTX52_EXPORT std::int32_t DifmGetEsc_F(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint32_t dataLength) {
  const Out out{capacity, buffer, length};
  // Like 'f', the template is exactly 2 bytes, so the command is always 8 bytes.
  const auto t = TemplateFor(h, 6011, {'F', 2, true, false, 0});
  if (!t) return Fail(out);
  std::array<std::uint8_t, 6> p{};  // the length, low byte first, and two zero bytes
  vtx52::StoreLe32(p.data(), dataLength);
  return Emit(out, *t, p);
}

VTX52_EXPORT std::int32_t DifmGetEsc_s(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, std::uint16_t value,
                                       std::uint32_t type) {
  const Out out{capacity, buffer, length};
  const auto id = Choose(kEnd, type);
  if (!id) return Fail(out);
  const auto t = TemplateFor(h, *id, {'s', kEndFixedPart, false, true, 0});
  // The type byte stored in the template must match the requested type, so a job-end template
  // filed under the page-end id is refused.
  if (!t || (*t)[kEndType] != type) return Fail(out);
  // The value goes into the template's own bytes; a zero value leaves them as they are.
  std::vector<std::uint8_t> cmd(t->begin(), t->end());
  // The value is big-endian. 0x0102 puts 01 at byte 4 and 02 at byte 5. The carried length is
  // unaffected because the size does not change.
  if (value != 0) vtx52::StoreBe16(cmd.data() + kEndValue, value);
  // Nothing is appended, so the template's length was checked against its own data only.
  return Emit(out, cmd, {});
}
