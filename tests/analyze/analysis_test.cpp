// The analysis of status replies: summary and entries for the printer's states, calls and
// warnings, reduced and unusable replies, ink images, and communication states.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "analysis_fixture.h"
#include "vtx52/bytes.h"
#include "vtx52/platform/windows.h"

namespace vtx52::analyze::testing {
namespace {

using printer::StatusFields;

// One reply case: the change from Idle, the expected summary state, entry keys in order, the
// printer code noted on each entry, and the ink images; all-zero images stand for kFull.
struct ReplyCase {
  const char* what;
  StatusFields fields;
  std::uint16_t state;
  std::vector<std::uint32_t> keys;
  std::vector<std::uint16_t> codes;               // noted printer code of each entry
  std::array<std::int16_t, kInkImages> images{};  // all zero: full inks, empty box
};

// Applies change to a fresh Idle copy; the parameter is a plain function pointer, so the lambdas
// passed in must not capture.
StatusFields With(void (*change)(StatusFields&)) {
  StatusFields f = Idle();
  change(f);
  return f;
}

// Images of Idle: the four inks at level 100 give 239, 209, 219 and 229 as in InkImagesByLevel,
// and the box at level 0 gives 109.
constexpr std::array<std::int16_t, kInkImages> kFull = {239, 209, 219, 229, 109};

TEST(ReplyAnalysis, StatesCallsAndWarnings) {
  // Keys 1010 to 1015 come from the job state and 1100 onwards from the device state; values
  // without a key fall back to the general key 1000.
  const ReplyCase cases[] = {
      {"idle: job state 0 is found in its map", Idle(), kStateNormal, {1010}, {0}},
      {"ready after start-up",
       With([](auto& f) { f.device_state = 7; }),
       kStateNormal,
       {1010},
       {0}},
      {"printing",
       With([](auto& f) { f.job_state = f.device_state = 2; }),
       kStateNormal,
       {1012},
       {0}},
      {"receiving with an idle device shows the job state",
       With([](auto& f) { f.job_state = 1; }),
       kStateNormal,
       {1011},
       {0}},
      {"held without a call", With([](auto& f) { f.job_state = 3; }), kStateHeld, {1013}, {0}},
      {"paused", With([](auto& f) { f.job_state = 4; }), kStateHeld, {1014}, {0}},
      {"cancelled", With([](auto& f) { f.job_state = 5; }), kStateNormal, {1015}, {0}},
      {"maintenance operation",
       With([](auto& f) { f.device_state = 3; }),
       kStateNormal,
       {1100},
       {0}},
      {"ink operation", With([](auto& f) { f.device_state = 8; }), kStateNormal, {1102}, {0}},
      {"unknown device state falls back to the general message",
       With([](auto& f) { f.device_state = 42; }),
       kStateNormal,
       {1000},
       {0}},
      {"paper out",
       With([](auto& f) { f.operator_calls = {0x0100}; }),
       kStateError,
       {1401},
       {0x0100}},
      {"two operator calls",
       With([](auto& f) {
         // Two calls give two entries in the order given, each noting its own code.
         f.operator_calls = {0x0200, 0x0400};
       }),
       kStateError,
       {1402, 1404},
       {0x0200, 0x0400}},
      {"ink empty with two bits: one entry per bit, and inks 0 and 2 shown empty",
       With([](auto& f) { f.operator_calls = {0x2005}; }),
       kStateError,
       {1421, 1423},
       {0x2005, 0x2005},
       {230, 209, 210, 229, 109}},
      {"tanks out, all four",
       With([](auto& f) { f.operator_calls = {0x210F}; }),
       kStateError,
       {1431, 1432, 1433, 1434},
       {0x210F, 0x210F, 0x210F, 0x210F},
       {230, 200, 210, 220, 109}},
      {"maintenance box full",
       With([](auto& f) { f.operator_calls = {0x2300}; }),
       kStateError,
       {1440},
       {0x2300},
       {239, 209, 219, 229, 167}},
      {"maintenance box missing",
       With([](auto& f) { f.operator_calls = {0x2400}; }),
       kStateError,
       {1441},
       {0x2400},
       {239, 209, 219, 229, 155}},
      {"an unknown operator call falls back",
       With([](auto& f) { f.operator_calls = {0x5500}; }),
       kStateError,
       {1000},
       {0x5500}},
      {"0x38xx shares 0x3801",
       With([](auto& f) { f.operator_calls = {0x380A}; }),
       kStateError,
       {1460},
       {0x380A}},
      {"0x3810 is past the shared range",
       With([](auto& f) { f.operator_calls = {0x3810}; }),
       kStateError,
       {1000},
       {0x3810}},
      {"ink low on two inks, while idle",
       With([](auto& f) { f.warnings = {0x0103}; }),
       kStateWarning,
       {1010, 1301, 1302},
       {0, 0x0103, 0x0103},
       {231, 201, 219, 229, 109}},
      {"box nearly full",
       With([](auto& f) { f.warnings = {0x0400}; }),
       kStateWarning,
       {1010, 1310},
       {0, 0x0400},
       {239, 209, 219, 229, 166}},
      {"0x0F0x shares 0x0F01",
       With([](auto& f) { f.warnings = {0x0F07}; }),
       kStateWarning,
       {1010, 1315},
       {0, 0x0F07}},
      {"warning while held stays held",
       With([](auto& f) {
         // Each low-ink warning bit lowers that ink's image to its level-10 value: 0x0108 has bit
         // 3, so ink 3 shows 221, as 0x0103 gave inks 0 and 1 as 231 and 201. Being held keeps the
         // held state and its 1013 entry.
         f.job_state = 3;
         f.warnings = {0x0108};
       }),
       kStateHeld,
       {1013, 1304},
       {0, 0x0108},
       {239, 209, 219, 221, 109}},
      {"operator call and warning: the call, then the warning, no state entry",
       With([](auto& f) {
         // With a call, the state entry is dropped, but the warning still adds its entry and its
         // image (ink 0 at 231).
         f.operator_calls = {0x0100};
         f.warnings = {0x0101};
       }),
       kStateError,
       {1401, 1301},
       {0x0100, 0x0101},
       {231, 209, 219, 229, 109}},
      {"service call found by its code",
       With([](auto& f) { f.service_calls = {0x0500}; }),
       kStateError,
       {1500},
       {0x0500}},
      {"service call 0x0123 found by its category",
       With([](auto& f) { f.service_calls = {0x0123}; }),
       kStateError,
       {kCategoryKey},
       {0x0123}},
      {"service call without code or category",
       With([](auto& f) { f.service_calls = {0x7701}; }),
       kStateError,
       {1000},
       {0x7701}},
      {"service calls come before everything else, and a zero entry is an empty slot",
       With([](auto& f) {
         // A service call hides the operator call and warning entries, yet the warning's image
         // change on ink 0 remains; the zero slot adds nothing.
         f.service_calls = {0x0123, 0x0000};
         f.operator_calls = {0x0100};
         f.warnings = {0x0101};
       }),
       kStateError,
       {kCategoryKey},
       {0x0123},
       {231, 209, 219, 229, 109}},
      {"reduced reply while starting up",
       With([](auto& f) { f.reduced_code = 0x3001; }),
       kStateError,
       {1109},
       {0x3001}},
      {"reduced reply during an operation",
       With([](auto& f) { f.reduced_code = 0x3004; }),
       kStateError,
       {1451},
       {0x3004}},
  };
  for (const auto& c : cases) {
    // Tags each failure with the case's text.
    SCOPED_TRACE(c.what);
    const Result r = Analyze(c.fields);
    // Every usable reply returns 1.
    EXPECT_EQ(r.returned, 1);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.keys(), c.keys);
    std::vector<std::uint16_t> codes;
    for (const auto& e : r.entries) {
      codes.push_back(e.code);
      // Each key must resolve to a text in the loaded status tables.
      EXPECT_FALSE(e.text.empty()) << "entry " << e.key;
    }
    EXPECT_EQ(codes, c.codes);
    // A reduced reply carries no INK: no readings, the box at index 0.
    const auto images = c.fields.reduced_code
                            ? std::array<std::int16_t, kInkImages>{-1, -1, -1, -1, 109}
                        : c.images == std::array<std::int16_t, kInkImages>{} ? kFull
                                                                             : c.images;
    // Only the first kInkImages fields are compared, though Result holds kImageFields of them.
    for (std::size_t i = 0; i < kInkImages; ++i) EXPECT_EQ(r.images[i], images[i]) << "ink " << i;
  }
}

// Pins the exact user text of key 1401 and its error icon, not just a non-empty text.
TEST(ReplyAnalysis, TheUserReadsWhatToDo) {
  const Result r = Analyze(With([](auto& f) { f.operator_calls = {0x0100}; }));
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].text, "Paper has run out. Load labels and press Resume.");
  EXPECT_EQ(r.entries[0].picture, 118);  // the error icon
}

TEST(ReplyAnalysis, InkImagesByLevel) {
  struct Case {
    std::uint8_t level;
    std::array<std::int16_t, kInkImages> images;
  };
  // Levels 0 to 9 show empty, 150 is read as empty too, and 255 as unknown (-1) with the box at
  // 109; 25 gives a series of its own.
  const Case cases[] = {
      {0, {230, 200, 210, 220, 109}},   {9, {230, 200, 210, 220, 109}},
      {10, {231, 201, 211, 221, 110}},  {25, {243, 240, 241, 242, 159}},
      {30, {232, 202, 212, 222, 160}},  {45, {233, 203, 213, 223, 161}},
      {99, {238, 208, 218, 228, 166}},  {100, {239, 209, 219, 229, 167}},
      {150, {230, 200, 210, 220, 109}}, {255, {-1, -1, -1, -1, 109}},
  };
  for (const auto& c : cases) {
    StatusFields f = Idle();
    // The box gets the same level as the four inks.
    f.ink = {c.level, c.level, c.level, c.level, c.level};
    const Result r = Analyze(f);
    for (std::size_t i = 0; i < kInkImages; ++i)
      EXPECT_EQ(r.images[i], c.images[i]) << "level " << int(c.level) << ", ink " << i;
  }
}

TEST(ReplyAnalysis, SpeedAndProgress) {
  struct Case {
    std::uint8_t spd;
    std::uint8_t flag, value;
  };
  // 0x1A is 26 units of 10: 260 does not fit the summary's one byte and wraps, as the layout
  // fixes.
  for (const Case c : {Case{0x80, 0, 0}, Case{0x46, 1, 60}, Case{0x0F, 0, 150}, Case{0xC6, 0, 0},
                       Case{0x1A, 0, 4}}) {
    // The cases expect speed 0 without flag for 0x80 and 0xC6, flag 1 with speed 60 for 0x46, and
    // 150 for 0x0F.
    StatusFields f = Idle();
    f.speed = c.spd;
    // The progress bytes are expected back unchanged in progress1 and progress2.
    f.progress = std::array<std::uint8_t, 2>{42, 7};
    const Result r = Analyze(f);
    EXPECT_EQ(r.speed_flag, c.flag) << int(c.spd);
    EXPECT_EQ(r.speed, c.value) << int(c.spd);
    EXPECT_EQ(r.progress1, 42);
    EXPECT_EQ(r.progress2, 7);
  }
  // Idle sets no progress, which reads back as 0.
  EXPECT_EQ(Analyze(Idle()).progress1, 0);
}

TEST(ReplyAnalysis, AnUnusableReplyLeavesTheSummaryAsItWas) {
  const auto full = printer::BuildStatusText(Idle());
  const std::string_view spd = "SPD:";
  // The full Idle text must contain SPD: so the second case can end just before it.
  const auto at = std::search(full.begin(), full.end(), spd.begin(), spd.end());
  ASSERT_NE(at, full.end());
  std::vector<std::vector<std::uint8_t>> unusable = {
      {},
      std::vector<std::uint8_t>(full.begin(), at),  // cut before SPD
      {'D', 'O', 'C', ':', 0x01, 0x00},             // DOC alone, not 0x300N
      {'D', 'O', 'C', ':', 0x30},                   // half an entry
  };
  for (const auto& text : unusable) {
    std::array<std::uint8_t, kSummarySize> summary;
    // A non-zero fill reveals any write, even one of zeros, in the comparison below.
    summary.fill(0xA5);
    const auto before = summary;
    // 0 marks the reply unusable, and the summary must then be byte for byte as before.
    EXPECT_EQ(GetCommandData(StatusTables(), kAnalyzeReply, text.data(),
                             static_cast<std::uint32_t>(text.size()), summary.data()),
              0);
    EXPECT_EQ(summary, before) << text.size() << " bytes";
  }
}

TEST(ReplyAnalysis, ATagEndingAtTheLastByteIsFound) {
  // A reduced reply whose DOC entry is followed by a bare "DSC:" at the very end.
  const std::vector<std::uint8_t> text = {'D', 'O', 'C', ':', 0x30, 0x02, 'D', 'S', 'C', ':'};
  // The trailing DSC: has no value after it, yet the reply must still be usable with the DOC
  // entry's key 1451.
  const Result r = AnalyzeText(text);
  EXPECT_EQ(r.returned, 1);
  EXPECT_EQ(r.keys(), std::vector<std::uint32_t>{1451});
}

TEST(CommunicationState, OneEntryAndUnknownInks) {
  struct Case {
    std::uint32_t state;
    std::uint32_t key;
  };
  // States 0 to 3 map to keys 1200 to 1203; 9 has no key and falls back to 1000.
  for (const Case c : {Case{0, 1200}, Case{1, 1201}, Case{2, 1202}, Case{3, 1203}, Case{9, 1000}}) {
    const Result r = Communication(c.state);
    EXPECT_EQ(r.returned, 1);
    ASSERT_EQ(r.entries.size(), 1u) << c.state;
    EXPECT_EQ(r.entries[0].key, c.key);
    EXPECT_FALSE(r.entries[0].text.empty());
    // The summary state is expected to equal the entry's picture number.
    EXPECT_EQ(r.state, r.entries[0].picture);
    // Not an error: all six image fields, the sixth included, show the unknown level.
    for (auto image : r.images) EXPECT_EQ(image, kUnknownInkImage) << c.state;
  }
}

TEST(CommunicationState, TooShortDataChangesNothing) {
  std::array<std::uint8_t, kSummarySize> summary{};
  // Three bytes are one short of the 4-byte state, so the call returns 0 and the zeroed summary
  // must stay zero.
  const std::uint8_t data[3] = {};
  EXPECT_EQ(GetCommandData(StatusTables(), kAnalyzeCommunication, data, 3, summary.data()), 0);
  EXPECT_EQ(summary, (std::array<std::uint8_t, kSummarySize>{}));
}

// mine is filled first; its entries point into result memory owned by the library, so the other
// thread's 50 analyses must not change what it reads after the join.
TEST(AnalysisContext, AnotherThreadDoesNotTouchThisThreadsEntries) {
  std::array<std::uint8_t, kSummarySize> mine{};
  const auto text = printer::BuildStatusText(With([](auto& f) { f.operator_calls = {0x0100}; }));
  ASSERT_EQ(GetCommandData(StatusTables(), kAnalyzeReply, text.data(),
                           static_cast<std::uint32_t>(text.size()), mine.data()),
            1);
  std::thread other([] {
    for (int i = 0; i < 50; ++i) {
      const Result r = Analyze(Idle());
      ASSERT_EQ(r.keys(), std::vector<std::uint32_t>{1010});
    }
  });
  other.join();
  // 1 stands in as the return value, which Read only copies.
  const Result r = Read(1, mine);
  ASSERT_EQ(r.keys(), std::vector<std::uint32_t>{1401});
  EXPECT_EQ(r.entries[0].text, "Paper has run out. Load labels and press Resume.");
}

TEST(AnalysisContext, WithoutTablesTheStateIsKeptButNoEntryIsMade) {
  std::array<std::uint8_t, kSummarySize> summary{};
  const auto text = printer::BuildStatusText(With([](auto& f) { f.operator_calls = {0x0100}; }));
  // A null table handle still gives 1 and sets the error state, but makes no entry.
  ASSERT_EQ(GetCommandData(nullptr, kAnalyzeReply, text.data(),
                           static_cast<std::uint32_t>(text.size()), summary.data()),
            1);
  const Result r = Read(1, summary);
  EXPECT_EQ(r.state, kStateError);
  EXPECT_TRUE(r.entries.empty());
}

}  // namespace
}  // namespace vtx52::analyze::testing

namespace vtx52::analyze::testing {
namespace {

// A little-endian 125-byte monitor message: total size 125 at byte 0, 105 at byte 12, the type at
// 16, the job at 17, the overlay at 117, everything else zero.
std::array<std::uint8_t, 125> MonitorMessage(std::uint8_t type, std::uint32_t job,
                                             std::uint32_t overlay) {
  std::array<std::uint8_t, 125> m{};
  StoreLe32(m.data(), 125);
  StoreLe32(m.data() + 12, 105);
  m[16] = type;
  StoreLe32(m.data() + 17, job);
  StoreLe32(m.data() + 117, overlay);
  return m;
}

TEST(MonitorMessages, ArePostedToTheRegisteredWindow) {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<platform::WindowMessage> got;
  // The callback may run on another thread, so it stores under the mutex and wakes the waiter; it
  // answers 0.
  platform::HeadlessWindow window("status monitor", [&](const platform::WindowMessage& m) {
    {
      std::lock_guard lock(mutex);
      got.push_back(m);
    }
    cv.notify_all();
    return std::int64_t{0};
  });
  // Registration returns 1; the monitor messages below are posted to this window.
  ASSERT_EQ(SetWindowHandle(window.id()), 1);
  std::array<std::uint8_t, kSummarySize> summary{};
  // Type 0 with job 17 and overlay 1 becomes 0x8008 with wparam 17 and lparam 1, type 1 becomes
  // 0x8008 with wparam 0, and type 2 a close command.
  for (const auto& m :
       {MonitorMessage(0, 17, 1), MonitorMessage(1, 17, 0), MonitorMessage(2, 0, 0)})
    EXPECT_EQ(GetCommandData(nullptr, kAnalyzeMonitorMessage, m.data(), 125, summary.data()), 1);
  const auto short_message = MonitorMessage(0, 99, 0);
  // Only 100 of the 125 bytes: the call returns 0 and posts nothing, which the count of three
  // below checks.
  EXPECT_EQ(
      GetCommandData(nullptr, kAnalyzeMonitorMessage, short_message.data(), 100, summary.data()),
      0);
  {
    std::unique_lock lock(mutex);
    // Posting is asynchronous, so this waits up to 10 s for the three messages.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 3; }));
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, 0x8008u);
  EXPECT_EQ(got[0].wparam, 17u);
  EXPECT_EQ(got[0].lparam, 1);
  EXPECT_EQ(got[1].message, 0x8008u);
  EXPECT_EQ(got[1].wparam, 0u);
  EXPECT_EQ(got[2].message, 0x0112u);  // WM_SYSCOMMAND
  EXPECT_EQ(got[2].wparam, 0xF060u);   // SC_CLOSE
  // Monitor messages leave the summary untouched.
  EXPECT_EQ(summary, (std::array<std::uint8_t, kSummarySize>{})) << "no summary change";
  // Unregisters before the window is destroyed at the end of the scope.
  SetWindowHandle(0);
}

}  // namespace
}  // namespace vtx52::analyze::testing
