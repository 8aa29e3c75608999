// The table of maintenance and setting codes: which job each sends, the printer data it reads
// before the job starts, and the setting block it fills.
#include "utility_codes.h"

#include <array>
#include <optional>

#include "esc.h"
#include "transform_context.h"
#include "utility_job.h"
#include "vtx52/bytes.h"
#include "vtx52/difm_esc.h"

namespace vtx52::command {
namespace {

namespace off = devinfo::setting;
using Block = std::array<std::uint8_t, devinfo::kSettingBlockSize>;

// Stores `v` little-endian over the four bytes at `at`; the offsets come from devinfo::setting and
// are not range-checked here.
void Put32(Block& b, std::size_t at, std::uint32_t v) {
  StoreLe32(b.data() + at, v);
}

// Fills the setting block of a code from the printer data; false when a value it needs cannot be
// read (the code then sends nothing).
using Fill = bool (*)(TransformContext&, std::int32_t code, Block&);

// Takes the first byte of a binary printer data value; a missing or empty value gives none, and
// callers that need the byte then send nothing.
std::optional<std::uint8_t> ReadByte(const TransformContext& t, const char* name) {
  const auto v = t.printer.ReadBinary(name, 1);
  if (!v) return std::nullopt;
  return (*v)[0];
}

// Reads no printer data: it enables the sleep field, sets its value to 255 and never fails.
bool PowerOff(TransformContext&, std::int32_t, Block& b) {
  Put32(b, off::kSleepEnable, 1);
  Put32(b, off::kSleepValue, 255);
  return true;
}

// A missing sleep timer value is sent as 0 instead of failing the code.
bool SleepTimer(TransformContext& t, std::int32_t, Block& b) {
  Put32(b, off::kSleepEnable, 1);
  Put32(b, off::kSleepValue, t.printer.ReadDword("APUI_DWSLEEPTIMER").value_or(0));
  Put32(b, off::kStoreEnable, 1);
  return true;
}

// Both bytes must read, or the code sends no job. Each byte lands at its own offset, while the
// enable and store flags are 32-bit fields.
bool Special(TransformContext& t, std::int32_t, Block& b) {
  const auto first = ReadByte(t, "APUI_SPECIALSET");
  const auto second = ReadByte(t, "APUI_SPECIALSET_02");
  if (!first || !second) return false;
  Put32(b, off::kSpecialEnable, 1);
  b[off::kSpecialFirst] = *first;
  b[off::kSpecialSecond] = *second;
  Put32(b, off::kStoreEnable, 1);
  return true;
}

// The position value must hold at least 12 bytes. The 20 bytes copied at kRegisterData are the
// paper type, then v[3], v[0], v[1], v[2], four zeros, v[9], v[6], v[7], v[8] and seven zeros.
bool Registration(TransformContext& t, std::int32_t, Block& b) {
  const auto p = t.printer.ReadBinary("APUI_REGPOSITION", 12);
  const auto type = ReadByte(t, "APUI_REGPAPERTYPE");
  if (!p || !type) return false;
  const auto& v = *p;
  const std::uint8_t data[20] = {*type, v[3], v[0], v[1], v[2], 0, 0, 0, 0, v[9],
                                 v[6],  v[7], v[8], 0,    0,    0, 0, 0, 0, 0};
  Put32(b, off::kRegisterEnable, 1);
  std::copy(std::begin(data), std::end(data), b.begin() + off::kRegisterData);
  Put32(b, off::kStoreEnable, 1);
  return true;
}

// Only the low byte of utilityValue is sent, and it goes to both carried offsets: a value of
// 0x1234 puts 0x34 in each. InsertUtilityValue adds the same byte again as a sub-command.
bool UtilityValue(TransformContext& t, std::int32_t, Block& b) {
  b[off::kCarried64] = static_cast<std::uint8_t>(t.utilityValue & 0xFF);
  b[off::kCarried65] = static_cast<std::uint8_t>(t.utilityValue & 0xFF);
  Put32(b, off::kStoreEnable, 1);
  return true;
}

// The one-byte paper type is widened to a 16-bit little-endian field, so its high byte is always
// zero.
bool RegPaperType(TransformContext& t, std::int32_t, Block& b) {
  const auto type = ReadByte(t, "APUI_REGPAPERTYPE");
  if (!type) return false;
  Put32(b, off::kPaperTypeEnable, 1);
  StoreLe16(b.data() + off::kPaperTypeValue, *type);
  return true;
}

// Serves codes 22 and 23: code 22 stores 0x7201, and any other code stores 0x721B.
bool BareCode(TransformContext&, std::int32_t code, Block& b) {
  StoreLe16(b.data() + off::kBareCode, code == 22 ? 0x7201 : 0x721B);
  return true;
}

// Both values must read. Only the low byte of each position is kept, so a stored 300 is sent as
// 44.
bool CutPositions(TransformContext& t, std::int32_t, Block& b) {
  const auto stop = t.printer.ReadDword("APUI_DWCUTSTOPPOS");
  const auto cut = t.printer.ReadDword("APUI_DWCUTPOS");
  if (!stop || !cut) return false;
  Put32(b, off::kCutEnable, 1);
  b[off::kCutStop] = static_cast<std::uint8_t>(*stop & 0xFF);
  b[off::kCutPosition] = static_cast<std::uint8_t>(*cut & 0xFF);
  Put32(b, off::kStoreEnable, 1);
  return true;
}

// A missing tear-off value is sent as 0. The kind field is 43 here, while code 42's query writes
// 42.
bool TearOff(TransformContext& t, std::int32_t, Block& b) {
  Put32(b, off::kTearPosKind, 43);
  Put32(b, off::kTearPosValue, t.printer.ReadDword("APUI_SPECIALTEAROFF").value_or(0));
  return true;
}

bool TearOffQuery(TransformContext& t, std::int32_t, Block& b) {
  (void)t.printer.ReadDword("APUI_SPECIALTEAROFF");  // read as the dialog expects, not sent
  Put32(b, off::kTearPosKind, 42);
  return true;
}

// Codes 35-41 pick their sub-command and variant by the code itself.
bool TearSelector(TransformContext&, std::int32_t code, Block& b) {
  // Code 38, for example, stores 38 as a 32-bit value. No range check is made here; only the table
  // routes 35-41 to this filler.
  Put32(b, off::kTearSelector, static_cast<std::uint32_t>(code));
  return true;
}

// Finds the code in kSwitches and writes one byte. Codes 50 and 51 share an offset with values 1
// and 2, and so do 55 and 56. A code not in the list returns false, and SendSetting then sends
// nothing.
bool ByteSwitch(TransformContext&, std::int32_t code, Block& b) {
  struct Entry {
    std::int32_t code;
    std::size_t offset;
    std::uint8_t value;
  };
  static constexpr Entry kSwitches[] = {
      {34, off::kCalibrate, 1},   {50, off::kOptionSwitch, 1}, {51, off::kOptionSwitch, 2},
      {53, off::kOptionQuery, 1}, {54, off::kOptionSet1, 1},   {55, off::kOptionSet2, 1},
      {56, off::kOptionSet2, 2},  {59, off::kOptionSet3, 1},
  };
  for (const auto& e : kSwitches) {
    if (e.code != code) continue;
    b[e.offset] = e.value;
    return true;
  }
  return false;
}

// How a code is sent: a DIFM operation command, a utility print, code 48's print on paper 307, or
// a setting block filled by a Fill.
enum class Recipe { kOperation, kUtilityPrint, kPaper307Print, kSetting };

struct UtilityCodeEntry {
  std::int32_t code;
  Recipe recipe;
  std::uint32_t arg;  // operation selector, utility print kind, or sub-commands in the setting
  bool header;        // the setting job starts with the job header command
  // Set for every kSetting entry and null for all others; only SendSetting calls it.
  Fill fill;
};

// RunCommandJobCode searches this table in order. Codes not listed (18, 25-27, 30, 43 and 44) send
// nothing and report 0.
constexpr UtilityCodeEntry kCodes[] = {
    {10, Recipe::kOperation, 2, true, nullptr},
    {11, Recipe::kOperation, 1, true, nullptr},
    {12, Recipe::kUtilityPrint, 1, false, nullptr},
    {13, Recipe::kUtilityPrint, 3, false, nullptr},
    {14, Recipe::kUtilityPrint, 0, false, nullptr},
    {15, Recipe::kSetting, 1, true, PowerOff},
    {16, Recipe::kSetting, 2, true, SleepTimer},
    {17, Recipe::kSetting, 2, true, Special},
    {19, Recipe::kSetting, 2, true, Registration},
    {20, Recipe::kSetting, 2, true, UtilityValue},
    {21, Recipe::kSetting, 1, false, RegPaperType},
    {22, Recipe::kSetting, 1, false, BareCode},
    {23, Recipe::kSetting, 1, false, BareCode},
    {24, Recipe::kSetting, 2, true, CutPositions},
    {28, Recipe::kOperation, 0, true, nullptr},
    {29, Recipe::kUtilityPrint, 4, false, nullptr},
    {31, Recipe::kSetting, 1, true, TearOff},
    {32, Recipe::kOperation, 5, true, nullptr},
    {33, Recipe::kOperation, 4, true, nullptr},
    {34, Recipe::kSetting, 1, true, ByteSwitch},
    {35, Recipe::kSetting, 1, true, TearSelector},
    {36, Recipe::kSetting, 1, true, TearSelector},
    {37, Recipe::kSetting, 1, true, TearSelector},
    {38, Recipe::kSetting, 1, true, TearSelector},
    {39, Recipe::kSetting, 1, true, TearSelector},
    {40, Recipe::kSetting, 1, true, TearSelector},
    {41, Recipe::kSetting, 1, true, TearSelector},
    {42, Recipe::kSetting, 1, true, TearOffQuery},
    {45, Recipe::kOperation, 7, true, nullptr},
    {46, Recipe::kOperation, 8, true, nullptr},
    {47, Recipe::kUtilityPrint, 5, false, nullptr},
    {48, Recipe::kPaper307Print, 10, false, nullptr},
    {49, Recipe::kOperation, 9, true, nullptr},
    {50, Recipe::kSetting, 1, true, ByteSwitch},
    {51, Recipe::kSetting, 1, true, ByteSwitch},
    {52, Recipe::kOperation, 10, true, nullptr},
    {53, Recipe::kSetting, 1, true, ByteSwitch},
    {54, Recipe::kSetting, 1, true, ByteSwitch},
    {55, Recipe::kSetting, 1, true, ByteSwitch},
    {56, Recipe::kSetting, 1, true, ByteSwitch},
    {57, Recipe::kOperation, 11, true, nullptr},
    {58, Recipe::kOperation, 12, true, nullptr},
    {59, Recipe::kSetting, 1, true, ByteSwitch},
    {60, Recipe::kOperation, 13, true, nullptr},
};

// Code 20's sub-command carrying the value, placed before the closing 7014 of its `m`. The
// device information's template is used when it has one.
bool InsertUtilityValue(TransformContext& t, CommandBytes& m) {
  // The built-in four bytes are used unless the DIFM lookup returns non-zero with exactly four
  // bytes, so a template of any other size is ignored.
  static constexpr std::uint8_t kBuiltIn[] = {0x71, 0x14, 0x00, 0x04};
  const std::uint8_t* tpl = kBuiltIn;
  std::uint32_t tplSize = sizeof kBuiltIn;
  const std::uint8_t* found = nullptr;
  std::uint32_t foundSize = 0;
  if (DifmTemplateBlock(t.difm.handle(), kUtilityValueTemplate, &found, &foundSize) != 0 &&
      foundSize == 4)
    tpl = found, tplSize = foundSize;
  constexpr std::size_t kStoreSize = 4;  // 7014: code and zero length
  // A message shorter than the closing store command cannot take the insert. The step then fails,
  // and code 20's job is aborted.
  if (m.size() < kStoreSize) return false;
  const auto value = static_cast<std::uint8_t>(t.utilityValue & 0xFF);
  CommandBytes sub(tpl, tpl + tplSize);
  sub.insert(sub.end(), {value, value, 0, 0});
  // Example: in a 30-byte message the template and four data bytes go in at offset 26, giving 38
  // bytes whose last four are still the closing store.
  m.insert(m.end() - kStoreSize, sub.begin(), sub.end());
  return true;
}

// The block starts zeroed, so fields a filler leaves alone go out as zeros. After the fill, arg is
// written as the 16-bit sub-command count at kCount.
bool SendSetting(TransformContext& t, const UtilityCodeEntry& spec) {
  Block block{};
  if (!spec.fill(t, spec.code, block)) return false;  // nothing read, nothing sent
  StoreLe16(block.data() + off::kCount, static_cast<std::uint16_t>(spec.arg));
  const Esc esc(t.difm.handle());
  const CommandStep header = [&](CommandBytes& out) { return esc.JobHeader(out); };
  const CommandStep setting = [&](CommandBytes& out) {
    if (!esc.Setting(out, block)) return false;
    // Only code 20 gets the extra value sub-command; every other code passes the setting bytes
    // through unchanged.
    return spec.code != 20 || InsertUtilityValue(t, out);
  };
  // Without the header flag the span starts at the setting step, so the job holds a single
  // command.
  const CommandStep both[] = {header, setting};
  const std::span<const CommandStep> steps =
      spec.header ? std::span<const CommandStep>(both) : std::span<const CommandStep>(both + 1, 1);
  // When a step fails, codes 35-41 end the document with what was written so far; every other
  // setting aborts it.
  const bool endsAlways = spec.code >= 35 && spec.code <= 41;
  return SendCommandJob(t, JobKind::kSetting, steps,
                        endsAlways ? OnFailure::kEnd : OnFailure::kDrop);
}

// The second step asks DIFM for the command of `selector` through devinfo::BuildCommand, which
// passes the capacity, buffer and length. If the build fails, the job is aborted.
bool SendOperation(TransformContext& t, std::uint32_t selector) {
  const Esc esc(t.difm.handle());
  const DifmHandle difm = t.difm.handle();
  const CommandStep steps[] = {
      [&](CommandBytes& out) { return esc.JobHeader(out); },
      [&](CommandBytes& out) {
        auto c =
            devinfo::BuildCommand([&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
              return DifmGetEsc_c(difm, cap, buf, len, selector);
            });
        if (!c) return false;
        out = std::move(*c);
        return true;
      },
  };
  return SendCommandJob(t, JobKind::kSetting, steps);
}

// The switch covers every Recipe, so the trailing false is reached only by a value outside the
// enum.
bool Run(TransformContext& t, const UtilityCodeEntry& spec) {
  switch (spec.recipe) {
    case Recipe::kOperation:
      return SendOperation(t, spec.arg);
    case Recipe::kUtilityPrint:
      return SendUtilityPrint(t, static_cast<std::uint8_t>(spec.arg));
    case Recipe::kPaper307Print:
      return SendUtilityPrintOnPaper307(t);
    case Recipe::kSetting:
      return SendSetting(t, spec);
  }
  return false;
}

}  // namespace

int RunCommandJobCode(TransformContext& t, std::int32_t code) {
  for (const auto& spec : kCodes) {
    if (spec.code != code) continue;
    const bool ok = Run(t, spec);
    // The special settings dialog waits for the tear-off record whatever the job did, and
    // reports a missing answer itself.
    if (code == 42) return 1;
    return ok ? 1 : 0;
  }
  return 0;
}

}  // namespace vtx52::command
