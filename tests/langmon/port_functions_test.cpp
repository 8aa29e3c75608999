// The language monitor in the port path of every job of a printer whose driver names it: the
// bytes reach the virtual printer unchanged, the port-ready wait, the port reset of a deleted
// job and the report that a job is done.
#include <chrono>

#include "langmon_fixture.h"
#include "stream_fixture.h"

namespace vtx52::langmon {
namespace {

using testing::DriverSettings;
using testing::LanguageMonitorTest;
using Clock = std::chrono::steady_clock;

std::string Text(const printer::testing::ByteVec& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST_F(LanguageMonitorTest, JobReachesThePrinterUnchangedAndIsPrinted) {
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  const auto [id, ended] = Print(stream, DriverSettings());
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  EXPECT_EQ(KeptStream(1), Text(stream));
  EXPECT_EQ(JobStatus(id) & (platform::kJobPrinted | platform::kJobPrinting),
            platform::kJobPrinted);
  EXPECT_EQ(PrinterCounter("port_resets"), 0);
}

// A job without this driver's settings (a command file sent as it is) ends with failure at the
// monitor, yet its bytes are delivered and the monitor reports it done, so the spooler does not
// keep it for ever.
TEST_F(LanguageMonitorTest, JobWithOtherSettingsIsStillReportedDone) {
  const auto stream = printer::testing::Job(printer::testing::OnePage(0x0F));
  const auto [id, ended] = Print(stream, std::nullopt);
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  EXPECT_EQ(KeptStream(1), Text(stream));
  EXPECT_EQ(JobStatus(id) & (platform::kJobPrinted | platform::kJobError), platform::kJobPrinted);
}

// A port that cannot finish the document leaves the job not done: it is not reported as printed
// and its spool file stays for a retry, which then prints it.
TEST_F(LanguageMonitorTest, JobThePortCouldNotFinishIsKeptForARetry) {
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  script_.fail_end_doc = true;
  const auto [id, ended] = Print(stream, DriverSettings());
  EXPECT_FALSE(ended);
  EXPECT_EQ(JobStatus(id) & (platform::kJobPrinted | platform::kJobError | platform::kJobPrinting),
            platform::kJobError);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "state" / "spool" / (std::to_string(id) + ".spl")));

  script_.fail_end_doc = false;
  EXPECT_TRUE(handle_->SetJob(id, platform::JobControl::kRestart)) << handle_->last_error().message;
  EXPECT_EQ(JobStatus(id) & (platform::kJobPrinted | platform::kJobError), platform::kJobPrinted);
}

struct ReadyCase {
  const char* name;
  std::optional<std::string> description;
  std::vector<std::optional<std::string>> device_ids;
  int queries;  // device ID questions until the job went on
};

class PortReadyWaitTest : public LanguageMonitorTest,
                          public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(PortReadyWaitTest, AsksUntilThePrinterIsReady) {
  const auto& c = GetParam();
  script_.description = c.description;
  script_.device_ids = c.device_ids;
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  const auto [id, ended] = Print(stream, DriverSettings());
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  EXPECT_EQ(script_.device_id_queries.load(), c.queries);
  EXPECT_EQ(KeptStream(1), Text(stream));
}

const std::string kBusy = "MFG:Brightlane;MDL:BLX-7700C;STA:01;";
const std::string kReady = "MFG:Brightlane;MDL:BLX-7700C;STA:10;";
const std::string kNoState = "MFG:Brightlane;MDL:BLX-7700C;";

INSTANTIATE_TEST_SUITE_P(
    Ports, PortReadyWaitTest,
    ::testing::Values(
        ReadyCase{"OwnSocketPort", std::nullopt, {kBusy}, 0},
        ReadyCase{"OtherProduct", "Some Other Port", {kBusy}, 0},
        ReadyCase{"BusyThenReady", "NEXLIN-Print CX Port", {kBusy, kBusy, kReady}, 3},
        ReadyCase{"NoStateKeepsWaiting", "NEXLIN-Print CX2 Port", {kNoState, kReady}, 2},
        ReadyCase{"ReadyAtOnce", "NEXLIN-Print CX2 Port", {kReady}, 1},
        // The state field cut off after its first character is not "ready".
        ReadyCase{"CutStateField", "NEXLIN-Print CX Port", {"MDL:x;STA:1", kReady}, 2},
        ReadyCase{"PortStopsAnswering", "NEXLIN-Print CX Port", {kBusy, std::nullopt}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A job deleted while it waits for the printer leaves the wait instead of holding the port.
TEST_F(LanguageMonitorTest, DeletedJobEndsThePortReadyWait) {
  script_.description = "NEXLIN-Print CX Port";
  script_.device_ids = {kBusy};
  std::atomic<std::uint32_t> job{0};
  std::thread canceller([&] {
    for (int i = 0; i < 400 && script_.device_id_queries.load() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto other = spooler_->OpenPrinter(testing::kPrinter, platform::Access::kUse);
    for (const auto& j : other->Jobs())
      if (j.status & platform::kJobPrinting)
        job = j.id, other->SetJob(j.id, platform::JobControl::kCancel);
  });
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  const auto start = Clock::now();
  const auto [id, ended] = Print(stream, DriverSettings());
  canceller.join();
  EXPECT_FALSE(ended);
  EXPECT_EQ(job.load(), id);
  EXPECT_LT(script_.device_id_queries.load(), 5);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(JobStatus(id) & platform::kJobDeleted);
}

// A job deleted after it sent data resets the printer's port; one deleted before it sent
// anything does not. Either way the job is done with.
TEST_F(LanguageMonitorTest, DeletedJobResetsThePortOnlyAfterData) {
  const auto cancel = [this](std::uint32_t job) {
    auto other = spooler_->OpenPrinter(testing::kPrinter, platform::Access::kUse);
    ASSERT_TRUE(other && other->SetJob(job, platform::JobControl::kCancel));
  };
  const auto stream = printer::testing::Job(printer::testing::OnePage());

  script_.on_first_write = cancel;
  const auto [after_data, ended1] = Print(stream, DriverSettings());
  EXPECT_FALSE(ended1);
  EXPECT_EQ(JobStatus(after_data) & (platform::kJobDeleted | platform::kJobPrinting |
                                     platform::kJobDeleting | platform::kJobPrinted),
            platform::kJobDeleted);
  EXPECT_EQ(PrinterCounter("port_resets"), 1);

  script_.on_first_write = nullptr;
  script_.on_start = cancel;
  const auto [before_data, ended2] = Print(stream, DriverSettings());
  EXPECT_FALSE(ended2);
  EXPECT_EQ(JobStatus(before_data) & (platform::kJobDeleted | platform::kJobPrinting),
            platform::kJobDeleted);
  EXPECT_EQ(PrinterCounter("port_resets"), 1);
}

// The spooler's own port monitor answers the port queries: its description, and the device ID
// the printer gives on a status session of its own.
TEST_F(LanguageMonitorTest, SocketPortAnswersPortQueries) {
  auto port = platform::MakeStandardPortMonitor()->OpenPort(printer_->uri(), nullptr);
  ASSERT_TRUE(port);
  const auto description = port->QueryPort(platform::kPortDescriptionControl);
  ASSERT_TRUE(description);
  EXPECT_EQ(std::string(description->begin(), description->end()),
            std::string("VTX52 raw TCP port") + '\0');
  const auto id = port->QueryPort(platform::kDeviceIdControl);
  ASSERT_TRUE(id);
  EXPECT_NE(std::string(id->begin(), id->end()).find("MDL:BLX-7700C;"), std::string::npos);
  EXPECT_FALSE(port->QueryPort(0x1234));
}

}  // namespace
}  // namespace vtx52::langmon
