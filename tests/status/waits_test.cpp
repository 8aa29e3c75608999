// Each wait's conditions and messages, driven by a scripted sequence of replies.
#include "vtx52/status/waits.h"

#include <gtest/gtest.h>

#include <future>

#include "reply_builder.h"

namespace vtx52::status {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using testing::ReplyFields;

// Shorthand for the command message that the cases' failed and ended_first expectations carry,
// with wparam 1 and 6.
constexpr std::uint32_t kCmd = platform::kWmCommand;

// An answered query has result 1 and text built by Reply; the cases pass these into RunWait
// through Script as the printer's replies.
QueryResult Ok(const ReplyFields& f) {
  QueryResult q;
  q.result = 1;
  q.text = Reply(f);
  return q;
}
// An unanswered query has only a result code and empty text; the cases tell -1 and 0 apart, e.g.
// for StopOrWaitCRInkReplace -1 sends failed and returns 1, while 0 ends quietly with 0.
QueryResult Fails(std::int32_t result) {
  QueryResult q;
  q.result = result;
  return q;
}
// doc and dsc default to two NUL bytes, built with an explicit length because a plain literal
// would stop at the first NUL and give an empty string.
ReplyFields F(int djs, int dbs, std::string doc = std::string("\0\0", 2), std::string extra = {},
              std::string dsc = std::string("\0\0", 2)) {
  ReplyFields f;
  f.djs = djs;
  f.dbs = dbs;
  f.doc = std::move(doc);
  f.extra = std::move(extra);
  f.dsc = std::move(dsc);
  return f;
}
// Each int is narrowed to char, so bytes above 0x7F such as 0x81 keep their bit pattern.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
// The two END replies differ only in their seventh byte; the case with a six-byte END shows that a
// cut END does not end WaitEndDlg.
const std::string kEndOk = B({'E', 'N', 'D', ':', 1, 2, 0x81, 0});
const std::string kEndFailed = B({'E', 'N', 'D', ':', 1, 2, 0x82, 0});
// "PRG:" plus two bytes; the cases expect these two bytes back as the progress message's data,
// with the reply's device state as wparam.
std::string Prg(int a, int b) {
  return B({'P', 'R', 'G', ':', a, b});
}

// Replies in order; the last one repeats.
class Script {
 public:
  // Needs at least one reply, since the last index used is size() - 1.
  explicit Script(std::vector<QueryResult> replies) : replies_(std::move(replies)) {}
  // count_ counts every call, while next_ is capped at the last index; e.g. with 3 replies the
  // fifth call returns replies_[2] again.
  QueryResult operator()() {
    ++count_;
    const std::size_t i = std::min(next_++, replies_.size() - 1);
    return replies_[i];
  }
  // Lets a test check how many queries a wait made before it returned.
  int count() const { return count_; }

 private:
  std::vector<QueryResult> replies_;
  std::size_t next_ = 0;
  int count_ = 0;
};

// The defaulted == lets EXPECT_EQ compare whole vectors of sent messages, and the operator<< below
// lets gtest print them on a mismatch.
struct Sent {
  std::uint32_t message;
  std::uint64_t wparam;
  std::vector<std::uint8_t> data;
  bool operator==(const Sent&) const = default;
};

// Prints the message, wparam and data bytes all in hex.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  os << std::hex << "{0x" << s.message << ", 0x" << s.wparam << ", [";
  for (auto b : s.data) os << int(b) << ' ';
  return os << "]}";
}

// Records each message the wait sends, refusing all of them once `accept` have been taken; alive()
// reports open, which is atomic so it may be cleared from another thread than the one running the
// wait.
class Recorder : public WaitReporter {
 public:
  explicit Recorder(int accept = 1000) : accept_(accept) {}
  bool Send(const platform::WindowMessage& m) override {
    // Post-decrement: Recorder(1) records the first message (1 > 0) and refuses the second (0 <=
    // 0); Recorder(0) refuses every message.
    if (accept_-- <= 0) return false;
    sent.push_back({m.message, m.wparam, m.data});
    return true;
  }
  bool alive() const override { return open; }
  std::vector<Sent> sent;
  std::atomic<bool> open{true};

 private:
  int accept_;
};

// One-millisecond pauses keep the table of cases fast, since each poll sleeps for them.
WaitOptions Fast() {
  WaitOptions o;
  o.first_pause = 1ms;
  o.poll = 1ms;
  return o;
}

// One table row: the wait to run, the replies Script hands out in order, the messages expected in
// order, and RunWait's expected result.
struct WaitCase {
  const char* name;
  WaitKind kind;
  std::vector<QueryResult> replies;
  std::vector<Sent> messages;
  std::int32_t result;
};

// Each row runs one wait against scripted replies and checks both the exact messages sent and the
// returned result.
TEST(Waits, EachWaitsSequenceOfMessagesAndResult) {
  // reached and cartridge differ only in wparam; the StopOrWaitCRInk waits expect cartridge, with
  // kMsgReached as wparam.
  const Sent reached{kMsgReached, 0, {}};
  const Sent cartridge{kMsgReached, kMsgReached, {}};
  const Sent failed{kCmd, 1, {}};
  const Sent ended_first{kCmd, 6, {}};
  const std::string ink_empty = B({0x20, 0x01});
  const std::string tanks_out = B({0x21, 0x0F});
  const std::string paper_out = B({0x01, 0x00});
  const std::string service = B({0x05, 0x00});
  const WaitCase cases[] = {
      {"StopOrWait idle and ready ends at once",
       WaitKind::kStopOrWait,
       {Ok(F(0, 7))},
       {reached},
       1},
      {"StopOrWait waits for job and device",
       WaitKind::kStopOrWait,
       {Ok(F(2, 2)), Fails(-1), Fails(0), Ok(F(0, 3)), Ok(F(0, 0))},
       {reached},
       1},
      {"StopOrWaitInkRefresh: device 1 with only ink codes 8, 9, :",
       WaitKind::kStopOrWaitInkRefresh,
       {Ok(F(0, 1, paper_out)), Ok(F(0, 1, B({0x38, 0, 0x3A, 1, 0, 0})))},
       {reached},
       1},
      {"StopOrWaitInkRefresh: device 0",
       WaitKind::kStopOrWaitInkRefresh,
       {Ok(F(3, 0, paper_out))},
       {reached},
       1},
      {"WaitClnStart sees the cleaning run",
       WaitKind::kWaitClnStart,
       {Ok(F(0, 0)), Fails(0), Ok(F(0, 3))},
       {reached},
       1},
      {"WaitClnStart: ended before it was seen",
       WaitKind::kWaitClnStart,
       {Ok(F(0, 0, std::string("\0\0", 2), kEndOk))},
       {ended_first},
       1},
      {"WaitClnStart: failed",
       WaitKind::kWaitClnStart,
       {Ok(F(0, 6, std::string("\0\0", 2), kEndFailed))},
       {failed},
       0},
      {"WaitClnStart: no answer", WaitKind::kWaitClnStart, {Ok(F(0, 0)), Fails(-1)}, {failed}, 1},
      {"WaitEndDlg: END on the first poll",
       WaitKind::kWaitEndDlg,
       {Ok(F(0, 0, std::string("\0\0", 2), kEndOk))},
       {reached},
       1},
      {"WaitEndDlg: progress then END",
       WaitKind::kWaitEndDlg,
       {Ok(F(0, 3, std::string("\0\0", 2), Prg(10, 5))), Ok(F(0, 3)), Fails(0),
        Ok(F(0, 8, std::string("\0\0", 2), Prg(60, 2))),
        Ok(F(0, 0, std::string("\0\0", 2), kEndOk))},
       {{kMsgProgress, 3, {10, 5}}, {kMsgProgress, 8, {60, 2}}, reached},
       1},
      {"WaitEndDlg: a failed operation",
       WaitKind::kWaitEndDlg,
       {Ok(F(0, 3, std::string("\0\0", 2), Prg(1, 3))),
        Ok(F(0, 6, std::string("\0\0", 2), kEndFailed))},
       {{kMsgProgress, 3, {1, 3}}, failed},
       0},
      {"WaitEndDlg: the printer stops answering",
       WaitKind::kWaitEndDlg,
       {Ok(F(0, 3)), Fails(-1)},
       {failed},
       1},
      {"WaitEndDlg: an END cut before its third byte is no END",
       WaitKind::kWaitEndDlg,
       {Ok(F(0, 3, std::string("\0\0", 2), B({'E', 'N', 'D', ':', 1, 2}))),
        Ok(F(0, 0, std::string("\0\0", 2), kEndOk))},
       {reached},
       1},
      {"ReleaseInkTankWait: '!' 15 in DOC",
       WaitKind::kReleaseInkTankWait,
       {Fails(-1), Ok(F(0, 3, ink_empty)), Ok(F(0, 3, B({0x21, 0x0E}))), Ok(F(0, 0, tanks_out))},
       {reached},
       1},
      {"ReleaseInkTankWait: the scan stops at a 3",
       WaitKind::kReleaseInkTankWait,
       {Ok(F(0, 0, B({0x03, 0x00, 0x21, 0x0F}))), Ok(F(0, 0, B({0x21, 0x0F, 0x03, 0x00})))},
       {reached},
       1},
      {"MInkDrainsWaitEndDlg: progress then END",
       WaitKind::kMInkDrainsWaitEndDlg,
       {Ok(F(0, 8, std::string("\0\0", 2), Prg(50, 2))), Ok(F(0, 0, B({0x20, 0x04}), kEndOk))},
       {{kMsgProgress, 8, {50, 2}}, reached},
       1},
      {"MInkDrainsWaitEndDlg: an operator call",
       WaitKind::kMInkDrainsWaitEndDlg,
       {Ok(F(0, 8, paper_out))},
       {ended_first},
       0},
      {"MInkDrainsWaitEndDlg: a service call",
       WaitKind::kMInkDrainsWaitEndDlg,
       {Ok(F(0, 6, std::string("\0\0", 2), {}, service))},
       {failed},
       0},
      {"MInkDrainsWaitEndDlg: no answer",
       WaitKind::kMInkDrainsWaitEndDlg,
       {Fails(-1)},
       {failed},
       1},
      {"StopOrWaitCRInkReplace: idle",
       WaitKind::kStopOrWaitCRInkReplace,
       {Ok(F(1, 0)), Ok(F(0, 7))},
       {cartridge},
       1},
      {"StopOrWaitCRInkReplace: a cartridge to change",
       WaitKind::kStopOrWaitCRInkReplace,
       {Ok(F(0, 3, B({0x20, 0x05}))), Ok(F(0, 3, B({0x20, 0x04})))},
       {cartridge},
       1},
      {"StopOrWaitCRInkReplace: a port error ends it quietly",
       WaitKind::kStopOrWaitCRInkReplace,
       {Ok(F(0, 3)), Fails(0)},
       {},
       0},
      {"StopOrWaitCRInkReplace: no answer",
       WaitKind::kStopOrWaitCRInkReplace,
       {Fails(-1)},
       {failed},
       1},
      {"StopOrWaitCRInkRemove: only '!' entries count",
       WaitKind::kStopOrWaitCRInkRemove,
       {Ok(F(0, 0)), Ok(F(0, 3, B({0x20, 0x04}))), Ok(F(0, 3, B({0x21, 0x0C}))),
        Ok(F(0, 3, B({0x21, 0x04})))},
       {cartridge},
       1},
      {"StopOrWaitCRInkInsert: empty DOC and device 3",
       WaitKind::kStopOrWaitCRInkInsert,
       {Ok(F(0, 0)), Ok(F(0, 3, ink_empty)), Ok(F(0, 3))},
       {cartridge},
       1},
      {"StopOrWaitCRInkInsert: a service call",
       WaitKind::kStopOrWaitCRInkInsert,
       {Ok(F(0, 6, std::string("\0\0", 2), {}, service))},
       {failed},
       0},
      {"StopOrWaitCRInkFill: the second query of each poll decides",
       WaitKind::kStopOrWaitCRInkFill,
       {Fails(-1), Ok(F(0, 8, ink_empty, Prg(20, 3))), Ok(F(0, 0)),
        Ok(F(0, 8, std::string("\0\0", 2), Prg(80, 1))), Fails(-1), Ok(F(0, 0))},
       {{kMsgOperatorCall, 0x2001, {0x20, 0x01}},
        {kMsgProgress, 8, {20, 3}},
        {kMsgProgress, 8, {80, 1}},
        cartridge},
       1},
      {"StopOrWaitCRInkFill: a service call ends it quietly",
       WaitKind::kStopOrWaitCRInkFill,
       {Ok(F(0, 0)), Ok(F(0, 6, std::string("\0\0", 2), {}, service))},
       {},
       0},
      {"StopOrWaitCRInkFill: no answer",
       WaitKind::kStopOrWaitCRInkFill,
       {Ok(F(0, 0)), Fails(-1)},
       {failed},
       1},
  };
  // SCOPED_TRACE names the failing row; each row gets a fresh Script and Recorder, and std::ref
  // makes RunWait call this Script object.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.replies);
    Recorder recorder;
    const auto options = Fast();
    EXPECT_EQ(RunWait(c.kind, std::ref(script), recorder, options), c.result);
    EXPECT_EQ(recorder.sent, c.messages);
  }
}

// Each wait gets two tagless replies and then a finishing one; a count of 3 shows it polled past
// both and stopped only at the third.
TEST(Waits, RepliesWithoutTheirTagsKeepTheWaitGoing) {
  // A reply without DJS is not idle; a reduced reply has no DOC entries to end a drain.
  ReplyFields no_djs = F(0, 0);
  // Drops the DJS tag from the reply text so the wait sees no job state at all.
  no_djs.with_djs = false;
  ReplyFields no_doc = F(0, 8);
  no_doc.with_doc = false;
  ReplyFields no_dsc = F(0, 0);
  no_dsc.with_dsc = false;
  struct Case {
    WaitKind kind;
    ReplyFields waiting;
    ReplyFields done;
  } cases[] = {
      {WaitKind::kStopOrWait, no_djs, F(0, 0)},
      {WaitKind::kMInkDrainsWaitEndDlg, no_doc, F(0, 0, std::string("\0\0", 2), kEndOk)},
      {WaitKind::kStopOrWaitCRInkReplace, no_dsc, F(0, 0)},
      {WaitKind::kReleaseInkTankWait, no_doc, F(0, 0, B({0x21, 0x0F}))},
  };
  // The source is called once per poll, so three calls mean the two tagless replies did not end
  // the wait.
  for (const auto& c : cases) {
    Script script({Ok(c.waiting), Ok(c.waiting), Ok(c.done)});
    Recorder recorder;
    EXPECT_EQ(RunWait(c.kind, std::ref(script), recorder, Fast()), 1);
    EXPECT_EQ(script.count(), 3);
  }
}

TEST(Waits, ADialogThatIsGoneEndsTheWait) {
  // Gone when a message is sent ...
  Script script({Ok(F(0, 3, std::string("\0\0", 2), Prg(5, 9)))});
  // Refuses the first progress message, so the wait must end with 0 after one query.
  Recorder gone(0);
  EXPECT_EQ(RunWait(WaitKind::kWaitEndDlg, std::ref(script), gone, Fast()), 0);
  EXPECT_EQ(script.count(), 1);
  // ... or between two queries of a wait that sends nothing on the way.
  Recorder closing;
  int queries = 0;
  // F(2, 2) never satisfies StopOrWait, so only the closed dialog can end it; it closes during the
  // second query.
  auto source = [&] {
    if (++queries == 2) closing.open = false;
    return Ok(F(2, 2));
  };
  EXPECT_EQ(RunWait(WaitKind::kStopOrWait, source, closing, Fast()), 0);
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(closing.sent.empty());
}

// A 400ms poll against a 150ms sleep puts the stop request in the middle of a pause; returning in
// under 400ms shows the pause is cut short.
TEST(Waits, CancellingStopsWithinOnePause) {
  platform::StopSignal stop;
  Script script({Ok(F(2, 2))});
  Recorder recorder;
  WaitOptions options;
  options.poll = 400ms;
  options.stop = &stop;
  auto result = std::async(std::launch::async, [&] {
    return RunWait(WaitKind::kStopOrWait, std::ref(script), recorder, options);
  });
  std::this_thread::sleep_for(150ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  stop.Request();
  // ASSERT stops the test before get() if the wait has not finished within 2s.
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 400ms);
  EXPECT_EQ(result.get(), 0);
  EXPECT_TRUE(recorder.sent.empty());
}

// F(0, 3) with no END never completes either end wait, so only end_wait_limit can stop it.
TEST(Waits, EndWaitsGiveUpAtTheirLimit) {
  for (const auto kind : {WaitKind::kWaitEndDlg, WaitKind::kMInkDrainsWaitEndDlg}) {
    Script script({Ok(F(0, 3))});
    Recorder recorder;
    WaitOptions options = Fast();
    // After 30ms each wait is expected to send one failed command and return 0.
    options.end_wait_limit = 30ms;
    EXPECT_EQ(RunWait(kind, std::ref(script), recorder, options), 0);
    EXPECT_EQ(recorder.sent, (std::vector<Sent>{{kCmd, 1, {}}}));
  }
}

// The two titles differ only by a trailing space, which the test checks exactly.
TEST(Waits, TitlesOfTheirDialogs) {
  EXPECT_EQ(WaitDialogTitle(WaitKind::kStopOrWait), "Brightlane BLX-7700C");
  EXPECT_EQ(WaitDialogTitle(WaitKind::kStopOrWaitInkRefresh), "Brightlane BLX-7700C");
  for (const auto kind :
       {WaitKind::kWaitClnStart, WaitKind::kWaitEndDlg, WaitKind::kReleaseInkTankWait,
        WaitKind::kMInkDrainsWaitEndDlg, WaitKind::kStopOrWaitCRInkFill})
    EXPECT_EQ(WaitDialogTitle(kind), "Brightlane BLX-7700C ");
}

}  // namespace
}  // namespace vtx52::status
