// The setting command: sub-commands chosen by the fields of the 128-byte setting block, in the
// order the printer expects them.
#include <array>
#include <cstring>

#include "esc_core.h"
#include "vtx52/difm_esc.h"

using namespace vtx52::devinfo::esc;
namespace setting = vtx52::devinfo::setting;
using vtx52::LoadLe16;
using vtx52::LoadLe32;

namespace {

// Template identifier of the outer setting command; every sub-command identifier used below is in
// the 7000s.
constexpr std::uint32_t kSettingId = 6024;
// The DotCounts table length is stored in 16 bits, so it must stay within this bound: n = 2730
// gives 24 * 2730 + 4 = 65524 and passes, while n = 2731 gives 65548 and marks the block bad.
constexpr std::size_t kMaxTableLength = 0xFFFF;

using Block = std::array<std::uint8_t, vtx52::devinfo::kSettingBlockSize>;
using Data = std::vector<std::uint8_t>;

// One sub-command to emit: a template and its data, or a bare code.
struct Sub {
  // With id 0, AppendSub writes the bare code directly and looks up no template.
  std::uint32_t id = 0;  // 0 for the bare code
  Data data;
  bool writes_length = false;  // 7002/7004: the template holds only the code
  std::uint16_t bare = 0;
};

struct Subs {
  std::vector<Sub> list;
  bool bad = false;  // a field asks for something that cannot be sent
  // Add always builds a template entry with writes_length false and bare 0. DotCounts and Bare
  // push their entries directly so they can set those fields.
  void Add(std::uint32_t id, Data data = {}) { list.push_back({id, std::move(data), false, 0}); }
};

std::uint32_t U32(const Block& b, std::size_t off) {
  return LoadLe32(b.data() + off);
}

// Sends eight zero bytes whenever the calibrate byte is non-zero.
void Calibrate(const Block& b, Subs& s) {
  if (b[setting::kCalibrate]) s.Add(7019, Data(8, 0));
}
void OptionSwitch(const Block& b, Subs& s) {
  const std::uint8_t v = b[setting::kOptionSwitch];
  // A zero field sends nothing. Value 1 sends first byte 1, and any other non-zero value sends 0,
  // so v = 3 yields {0, 0, 0, 0}.
  if (v) s.Add(7022, {static_cast<std::uint8_t>(v == 1 ? 1 : 0), 0, 0, 0});
}
void OptionSet2(const Block& b, Subs& s) {
  const std::uint8_t v = b[setting::kOptionSet2];
  // The first byte is always 2. v == 2 gives second byte 0, and any other non-zero value gives 1.
  if (v) s.Add(7025, {2, static_cast<std::uint8_t>(v == 2 ? 0 : 1), 0, 0});
}
void OptionSet3(const Block& b, Subs& s) {
  if (b[setting::kOptionSet3]) s.Add(7026, {3, 0, 0, 0});
}
void OptionQuery(const Block& b, Subs& s) {
  if (b[setting::kOptionQuery]) s.Add(7023, {0, 0});
}
void OptionSet1(const Block& b, Subs& s) {
  if (b[setting::kOptionSet1]) s.Add(7024, {1, 3, 0, 0});
}

// Selector 35: 7017; 36, 37, 38: 7016 with mode 1, 2, 0; 39, 40, 41: 7015 with mode 1, 2, 0.
void TearOff(const Block& b, Subs& s) {
  // Indexed by sel - 36 or sel - 39, so selectors 36 and 39 take mode 1 and selectors 38 and 41
  // take mode 0.
  static constexpr std::uint8_t kMode[] = {1, 2, 0};
  const std::uint32_t sel = U32(b, setting::kTearSelector);
  if (sel == 35) {
    s.Add(7017);
  } else if (sel >= 36 && sel <= 38) {
    Data d{kMode[sel - 36], 1, 0, 0};
    // The last two bytes are replaced by the 16-bit tear value, read little-endian and written
    // big-endian. Block bytes 02 01 therefore become d = {mode, 1, 01, 02}.
    vtx52::StoreBe16(d.data() + 2, LoadLe16(b.data() + setting::kTearValue));
    s.Add(7016, d);
  } else if (sel >= 39 && sel <= 41) {
    // Selectors outside 35-41 add nothing.
    s.Add(7015, {kMode[sel - 39], 0, 0, 0});
  }
}

// A sleep value of 255 means power off.
void Sleep(const Block& b, Subs& s) {
  // A zero enable word skips both the power-off form and the value form.
  if (U32(b, setting::kSleepEnable) == 0) return;
  const std::uint32_t v = U32(b, setting::kSleepValue);
  if (v == 255) {
    s.Add(7013);
    return;
  }
  Data d(4);
  // Any value other than 255 goes out as four little-endian bytes, unlike the big-endian DotCounts
  // table.
  vtx52::StoreLe32(d.data(), v);
  s.Add(7000, d);
}
void Register(const Block& b, Subs& s) {
  if (U32(b, setting::kRegisterEnable) == 0) return;
  const auto* p = b.data() + setting::kRegisterData;
  // Copies exactly 20 bytes of the block as they stand.
  s.Add(7001, Data(p, p + 20));
}

// 7002 or 7004: length 24 n + 4, n, 6 n values, two zero bytes, all big-endian.
void DotCounts(const Block& b, Subs& s) {
  const std::uint8_t kind = b[setting::kDotCountKind];
  // Kinds other than 1 and 2 emit nothing, although Estimate still adds size for any non-zero
  // kind.
  if (kind != 1 && kind != 2) return;
  const std::size_t n = LoadLe16(b.data() + setting::kDotCountBlocks);
  const std::uint8_t* values = nullptr;
  // The block holds a pointer to the caller's value array in its bytes. It is copied out with
  // memcpy rather than read in place.
  std::memcpy(&values, b.data() + setting::kDotCountValues, sizeof values);
  // Failing here fails the whole command, not just this step. n = 0 needs no pointer, since the
  // loop below then reads nothing.
  if (24 * n + 4 > kMaxTableLength || (n > 0 && values == nullptr)) {
    s.bad = true;
    return;
  }
  // Layout: 2-byte length, 2-byte n, 6 n big-endian 32-bit values, then two zero bytes left by the
  // zero fill. For n = 1 that is 30 bytes in all, with a length field of 28.
  Data d(2 + 24 * n + 4, 0);
  vtx52::StoreBe16(d.data(), static_cast<std::uint16_t>(24 * n + 4));
  vtx52::StoreBe16(d.data() + 2, static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < 6 * n; ++i) {
    std::uint32_t v = 0;
    // Each value is read in host order from the caller's array and rewritten big-endian.
    std::memcpy(&v, values + 4 * i, 4);
    vtx52::StoreBe32(d.data() + 4 + 4 * i, v);
  }
  // Pushed directly so that writes_length is true, which makes AppendSub choose the other template
  // shape.
  s.list.push_back({kind == 1 ? 7002u : 7004u, std::move(d), true, 0});
}

void Special(const Block& b, Subs& s) {
  if (U32(b, setting::kSpecialEnable))
    s.Add(7006, {b[setting::kSpecialFirst], b[setting::kSpecialSecond], 0, 0});
}
void TearPosition(const Block& b, Subs& s) {
  const std::uint32_t kind = U32(b, setting::kTearPosKind);
  // Kind 43 sends one value byte and kind 42 sends the data-less 7021. Any other kind adds
  // nothing.
  if (kind == 43) s.Add(7018, {b[setting::kTearPosValue], 0, 0, 0});
  if (kind == 42) s.Add(7021);
}
void Date(const Block& b, Subs& s) {
  if (U32(b, setting::kDateEnable) == 0) return;
  const std::string digits = DateTimeDigits();
  // The digit characters become the data bytes as they are, with no terminator.
  s.Add(7003, Data(digits.begin(), digits.end()));
}
void Cut(const Block& b, Subs& s) {
  if (U32(b, setting::kCutEnable))
    s.Add(7007, {b[setting::kCutStop], b[setting::kCutPosition], 0, 0});
}
void Store(const Block& b, Subs& s) {
  if (U32(b, setting::kStoreEnable)) s.Add(7014);
}
void PaperType(const Block& b, Subs& s) {
  if (U32(b, setting::kPaperTypeEnable) == 0) return;
  // Sends the two consecutive bytes that start at the value offset.
  s.Add(7005, {b[setting::kPaperTypeValue], b[setting::kPaperTypeValue + 1], 0, 0});
}
void Bare(const Block& b, Subs& s) {
  const std::uint16_t code = LoadLe16(b.data() + setting::kBareCode);
  // Code 0 means none. A non-zero code becomes an id-0 entry that AppendSub writes without a
  // template.
  if (code) s.list.push_back({0, {}, false, code});
}

using Step = void (*)(const Block&, Subs&);
// Steps append to one list in this order, and AppendSub emits the list unchanged. Reordering this
// array therefore changes the bytes sent.
constexpr Step kEmissionOrder[] = {Calibrate,  OptionSwitch, OptionSet2, OptionSet3, OptionQuery,
                                   OptionSet1, TearOff,      Sleep,      Register,   DotCounts,
                                   Special,    TearPosition, Date,       Cut,        Store,
                                   PaperType,  Bare};

// The size callers have been told to expect: a sum over the enabled fields that misses some of
// them, kept so that no caller is told less than before.
std::size_t Estimate(const Block& b) {
  struct Part {
    std::size_t offset;
    std::size_t width;
    std::size_t size;
  };
  // Each part gives a block offset, a width (1 tests a byte, 4 tests a little-endian word) and the
  // size added when that test finds a non-zero value.
  static constexpr Part kParts[] = {{4, 4, 8},   {12, 4, 24}, {52, 1, 8},  {121, 1, 8},
                                    {56, 4, 4},  {60, 4, 16}, {65, 1, 8},  {64, 1, 8},
                                    {104, 4, 8}, {120, 1, 8}, {122, 1, 4}, {123, 1, 2},
                                    {124, 1, 4}, {125, 1, 4}, {126, 1, 4}};
  // Starts at 2, the size of the count that begins params.
  std::size_t total = 2;
  for (const auto& p : kParts) {
    const bool on = p.width == 1 ? b[p.offset] != 0 : U32(b, p.offset) != 0;
    if (on) total += p.size;
  }
  // Adds 24 per block plus 6 for any non-zero kind; for example, 3 blocks add 24 * 3 + 6 = 78.
  if (b[setting::kDotCountKind]) total += 24 * LoadLe16(b.data() + setting::kDotCountBlocks) + 6;
  return total;
}

// Appends one sub-command; false when its template is missing or malformed.
bool AppendSub(DifmHandle h, const Sub& sub, Data& out) {
  // A bare entry is four bytes: the code's high byte, its low byte, then two zeros. Code 0x1234
  // gives 12 34 00 00.
  if (sub.id == 0) {
    out.push_back(static_cast<std::uint8_t>(sub.bare >> 8));
    out.push_back(static_cast<std::uint8_t>(sub.bare));
    out.insert(out.end(), {0, 0});
    return true;
  }
  const Shape shape =
      sub.writes_length ? Shape{0, 2, true, false, 0} : Shape{0, 4, false, true, sub.data.size()};
  const auto t = TemplateFor(h, sub.id, shape);
  if (!t) return false;
  // Template bytes come first, then the sub-command's data.
  out.insert(out.end(), t->begin(), t->end());
  out.insert(out.end(), sub.data.begin(), sub.data.end());
  return true;
}

}  // namespace

VTX52_EXPORT std::int32_t DifmGetEsc_m(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, const std::uint8_t* block) {
  const Out out{capacity, buffer, length};
  // A null block, a zero count, a missing outer template, a bad field and any missing sub-template
  // all end in Fail.
  if (block == nullptr) return Fail(out);
  Block b;
  // The caller must supply at least kSettingBlockSize bytes. Every step then reads this one copy.
  std::memcpy(b.data(), block, b.size());
  const std::uint16_t count = LoadLe16(b.data() + setting::kCount);
  if (count == 0) return Fail(out);
  const auto t = TemplateFor(h, kSettingId, {'m', 2, true, false, 0});
  if (!t) return Fail(out);
  Subs subs;
  // Every step runs even after one sets bad. The flag is checked only once, after the loop.
  for (const Step step : kEmissionOrder) step(b, subs);
  if (subs.bad) return Fail(out);
  Data params(2);
  // params starts with the count, little-endian, followed by each sub-command in emission order.
  vtx52::StoreLe16(params.data(), count);
  for (const auto& sub : subs.list)
    if (!AppendSub(h, sub, params)) return Fail(out);
  // Estimate(b), not params.size(), is passed as the size callers are told to expect.
  return Emit(out, *t, params, Estimate(b));
}
