// The virtual printer's state as its status shows it: faults, operations, settings, records.
#include <gtest/gtest.h>

#include <variant>

#include "info_records.h"
#include "job_decode.h"
#include "printer_fixture.h"
#include "stream_fixture.h"

namespace vtx52::printer {
namespace {

using testing::Has;
using testing::TempDir;

// dir_ is declared before printer_, so the directory exists when the printer's configuration is
// built from it, because members are initialised in declaration order.
class PrinterStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(printer_.Load(error)) << error;
  }
  // Every control command is run at the fixed time now_. The reply is printed when the ok flag
  // differs from what was expected.
  std::string Ctl(std::vector<std::string> words, bool expect_ok = true) {
    bool ok = false;
    std::string reply = printer_.Control(words, now_, ok);
    EXPECT_EQ(ok, expect_ok) << reply;
    return reply;
  }
  JobModel Settings(std::vector<SubCommand> subs) {
    JobModel job;
    job.sub_commands = std::move(subs);
    return job;
  }
  TempDir dir_;
  VirtualPrinter printer_{testing::TestConfig(dir_.path())};
  std::int64_t now_ = 1000;
};

// A code of 0 means no code of that kind is expected. An ink index of -1 skips the ink check, and
// dbs defaults to 7.
struct FaultCase {
  std::vector<std::string> raise;
  std::vector<std::string> clear;
  std::uint16_t doc = 0, dsc = 0, dws = 0;
  std::uint8_t dbs = 7;
  int ink = -1;
  std::uint8_t ink_level = 0;
};

// All cases run in turn on one printer, so each clear must fully restore the state before the next
// raise. For example, "ink-low 2" must show warning 0x0104 and level 5 at index 2, and the clear
// must bring it back to 100.
TEST_F(PrinterStatus, EachFaultShowsItsCodeAndClears) {
  const FaultCase cases[] = {
      {{"fault", "paper-out"}, {"clear", "paper-out"}, 0x0100},
      {{"fault", "cover-open"}, {"clear", "cover-open"}, 0x0200},
      {{"fault", "paper-jam"}, {"clear", "paper-jam"}, 0x0300},
      {{"fault", "cutter-jam"}, {"clear", "cutter-jam"}, 0x0400},
      {{"fault", "service"}, {"clear", "service"}, 0, 0x0500, 0, 6},
      {{"fault", "service", "0x0123"}, {"clear", "all"}, 0, 0x0123, 0, 6},
      {{"fault", "ink-low", "2"}, {"clear", "ink-low", "2"}, 0, 0, 0x0104, 7, 2, 5},
      {{"fault", "ink-empty", "0"}, {"clear", "ink-empty", "0"}, 0x2001, 0, 0, 7, 0, 0},
      {{"fault", "ink-low", "4"}, {"clear", "ink-low", "4"}, 0, 0, 0x0400, 7, 4, 95},
      {{"fault", "ink-empty", "4"}, {"clear", "ink-empty", "4"}, 0x2300, 0, 0, 7, 4, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raise[1]);
    Ctl(c.raise);
    StatusFields f = printer_.Status(now_);
    EXPECT_EQ(f.device_state, c.dbs);
    // When the expected code is 0 this only checks that 0 is absent, not that the list is empty.
    // The emptiness checks after the clear cover that.
    EXPECT_EQ(Has(f.operator_calls, c.doc), c.doc != 0);
    EXPECT_EQ(Has(f.service_calls, c.dsc), c.dsc != 0);
    EXPECT_EQ(Has(f.warnings, c.dws), c.dws != 0);
    if (c.ink >= 0) {
      EXPECT_EQ(f.ink[c.ink], c.ink_level);
    }
    Ctl(c.clear);
    f = printer_.Status(now_);
    EXPECT_TRUE(f.operator_calls.empty());
    EXPECT_TRUE(f.service_calls.empty());
    EXPECT_TRUE(f.warnings.empty());
    EXPECT_EQ(f.ink, (std::array<std::uint8_t, 5>{100, 100, 100, 100, 0}));
  }
}

// Among the refused commands are ink-low without an index, index 5, reduced 9 and an ink level of
// 101.
TEST_F(PrinterStatus, ChannelFaultsAndBadControlCommands) {
  Ctl({"fault", "no-answer"});
  EXPECT_FALSE(printer_.Answering(now_));
  Ctl({"fault", "reduced", "3"});
  EXPECT_EQ(printer_.Status(now_).reduced_code, 0x3003);
  Ctl({"fault", "no-ink-reports"});
  EXPECT_NE(printer_.DeviceId().find("INKW:0;"), std::string::npos);
  Ctl({"clear", "all"});
  EXPECT_TRUE(printer_.Answering(now_));
  EXPECT_FALSE(printer_.Status(now_).reduced_code);
  EXPECT_NE(printer_.DeviceId().find("INKW:1;"), std::string::npos);

  Ctl({"fault", "lightning"}, false);
  Ctl({"fault", "ink-low"}, false);
  Ctl({"fault", "ink-low", "5"}, false);
  Ctl({"fault", "reduced", "9"}, false);
  Ctl({"ink", "1", "101"}, false);
  Ctl({}, false);
}

// Halfway through the 3 s operation, 1.5 s remain and are reported as 2. The end report has gone
// by the tick at 40 s.
TEST_F(PrinterStatus, OperationShowsProgressThenEnds) {
  JobModel job;
  job.operations = {2};  // the first cleaning level: 3 s
  ASSERT_TRUE(printer_.Submit(job, now_).accepted);
  StatusFields f = printer_.Status(now_ + 1500);
  EXPECT_EQ(f.device_state, 3);
  ASSERT_TRUE(f.progress);
  EXPECT_EQ((*f.progress)[0], 50);  // percent done
  EXPECT_EQ((*f.progress)[1], 2);   // seconds left
  EXPECT_FALSE(f.end);
  printer_.Tick(now_ + 3000);
  f = printer_.Status(now_ + 3000);
  EXPECT_EQ(f.device_state, 0);
  EXPECT_FALSE(f.progress);
  ASSERT_TRUE(f.end);
  EXPECT_EQ((*f.end)[2], 0x81);
  EXPECT_LT(printer_.state().ink_left[0], kInkCapacityDots);  // cleaning used ink
  EXPECT_GT(printer_.state().waste, 0u);
  printer_.Tick(now_ + 40000);
  EXPECT_FALSE(printer_.Status(now_ + 40000).end);
}

// With a service fault already raised, the operation ends with 0x82 instead of 0x81.
TEST_F(PrinterStatus, OperationFailsUnderAServiceError) {
  Ctl({"fault", "service"});
  JobModel job;
  job.operations = {0};
  printer_.Submit(job, now_);
  printer_.Tick(now_ + 10);
  const StatusFields f = printer_.Status(now_ + 10);
  ASSERT_TRUE(f.end);
  EXPECT_EQ((*f.end)[2], 0x82);
}

// The ink level is sampled at 1 s, before the fault, so an equal value afterwards shows the
// stopped cleaning drew nothing more.
TEST_F(PrinterStatus, AServiceErrorRaisedWhileAnOperationRunsStopsItAsFailed) {
  JobModel job;
  job.operations = {13};  // the strongest cleaning: 6 s
  ASSERT_TRUE(printer_.Submit(job, now_).accepted);
  printer_.Tick(now_ + 1000);
  const auto ink_before = printer_.state().ink_left[0];
  Ctl({"fault", "service"});
  printer_.Tick(now_ + 1500);
  const StatusFields f = printer_.Status(now_ + 1500);
  EXPECT_FALSE(f.progress);
  ASSERT_TRUE(f.end);
  EXPECT_EQ((*f.end)[2], 0x82);
  EXPECT_EQ(f.device_state, 6);
  EXPECT_EQ(printer_.state().ink_left[0], ink_before);  // a stopped cleaning uses no ink
}

// The first 13 bytes of the 20-byte register block are set to 1 to 13. Mask 0x1E3F sets bits 0 to
// 5 and 9 to 12, ten bits in all, which match the ten values expected.
TEST_F(PrinterStatus, SettingJobsChangeWhatTheStatusReports) {
  std::vector<std::uint8_t> reg(20, 0);
  for (int i = 0; i < 13; ++i) reg[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(printer_
                  .Submit(Settings({{7000, 0, {5, 0, 0x01, 0x2C}},
                                    {7001, 0, reg},
                                    {7006, 0, {0x28, 0x01, 0, 0}},
                                    {7007, 0, {10, 30, 0, 0}},
                                    {7014, 0, {}}}),
                          now_)
                  .accepted);
  const StatusFields f = printer_.Status(now_);
  EXPECT_EQ(f.utl_mask, 0x1E3Fu);
  // bits 0 1 2 3 4 5 9 10 11 12: sleep, caps, special 1, cut stop, cut, mode, power-off, flags,
  // special 2
  EXPECT_EQ(f.utl_values,
            (std::vector<std::uint8_t>{5, 0x28, 0x28, 10, 30, 0, 0x01, 0x2C, 0, 0x01}));
  EXPECT_EQ(f.rex[0], 1);
  EXPECT_EQ(f.rex[12], 13);

  // The settings last across a restart of the printer.
  VirtualPrinter again(testing::TestConfig(dir_.path()));
  std::string error;
  ASSERT_TRUE(again.Load(error)) << error;
  EXPECT_EQ(again.Status(now_).utl_values, f.utl_values);
  EXPECT_EQ(again.Status(now_).rex, f.rex);
}

// The 7006 sub-command here carries 3 bytes where the accepted one had 4. Its refusal also drops
// the valid 7000 before it, so the sleep value stays 4.
TEST_F(PrinterStatus, SubCommandWithWrongLengthRefusesTheWholeJob) {
  const JobReport r =
      printer_.Submit(Settings({{7000, 0, {9, 0, 0, 9}}, {7006, 0, {1, 2, 3}}}), now_);
  EXPECT_FALSE(r.accepted);
  EXPECT_NE(r.message.find("7006"), std::string::npos);
  EXPECT_EQ(printer_.Status(now_).utl_values[0], 4);  // the sleep timer was not changed
  EXPECT_EQ(printer_.Status(now_).job_state, 5);
  EXPECT_EQ(printer_.state().counters.refused_jobs, 1u);
}

// The two requested records come first, in request order, followed by the tear-off record. A tick
// 20 s later removes all of them.
TEST_F(PrinterStatus, RecordsAreReportedInDatFields) {
  JobModel job = Settings({{7018, 0, {1, 0, 0, 0}}, {7021, 0, {}}});
  job.record_requests = {1, 9};
  printer_.Submit(job, now_);
  const StatusFields f = printer_.Status(now_);
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.records[0].number, 1);
  EXPECT_EQ(f.records[0].data, (std::vector<std::uint8_t>{4, 0, 0, 240}));
  EXPECT_EQ(f.records[1].number, 9);
  EXPECT_EQ(f.records[2].number, kTearOffRecord);
  EXPECT_EQ(f.records[2].data[0], 1);
  printer_.Tick(now_ + 20000);
  EXPECT_TRUE(printer_.Status(now_ + 20000).records.empty());
}

// The paper-out fault keeps the job in state 3. Clearing it moves the job to 2, and reset 2
// cancels it to 5 before any page is counted. Reset 7 is refused.
TEST_F(PrinterStatus, PrintJobIsHeldByAFaultAndCancelledByReset) {
  auto decoded = DecodeJob(testing::Job(testing::OnePage()), testing::TestTemplates(), 1 << 20);
  ASSERT_TRUE(std::holds_alternative<JobModel>(decoded));
  Ctl({"fault", "paper-out"});
  printer_.Submit(std::get<JobModel>(decoded), now_);
  printer_.Tick(now_);
  EXPECT_EQ(printer_.Status(now_).job_state, 3);
  Ctl({"clear", "paper-out"});
  printer_.Tick(now_ + 10);
  StatusFields f = printer_.Status(now_ + 10);
  EXPECT_EQ(f.job_state, 2);
  EXPECT_EQ(f.device_state, 2);
  EXPECT_EQ(f.pie[2], 1);  // pages of the job
  EXPECT_NE(f.speed & 0x80, 0x80);
  EXPECT_TRUE(printer_.Reset(2, now_ + 20));
  f = printer_.Status(now_ + 20);
  EXPECT_EQ(f.job_state, 5);
  EXPECT_EQ(printer_.state().counters.pages, 0u);
  EXPECT_FALSE(printer_.Reset(7, now_));
}

}  // namespace
}  // namespace vtx52::printer
