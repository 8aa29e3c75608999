// Jobs over TCP: malformed streams are refused with their offset, and the next job still prints.
#include <gtest/gtest.h>

#include <fstream>

#include "server_fixture.h"

namespace vtx52::printer {
namespace {

using namespace testing;

// One malformed stream and what its refusal must report. The offset parsed from last_error has to
// fall within [min_offset, max_offset], and reason_part has to appear in the message. An empty
// reason_part accepts any message, since find("") returns 0.
struct BadStream {
  const char* name;
  ByteVec bytes;
  std::size_t min_offset;
  std::size_t max_offset;
  const char* reason_part;
};

// A complete one-page job with its last 15 bytes dropped, so the stream ends before the page does.
// Its case accepts any offset from 8 up to this shortened length.
ByteVec CutOff() {
  ByteVec s = Job(OnePage());
  s.resize(s.size() - 15);  // inside the raster data
  return s;
}

// A 'K' command followed by a 'p' command whose page setup is one byte shorter than PageSetup().
// Its case expects the refusal at exactly offset 8, with the message naming the length 39.
ByteVec BadLength() {
  ByteVec s = Command('K', {0, 0, 0, 0});
  ByteVec setup = PageSetup();
  setup.pop_back();  // a page setup of 39 bytes
  Append(s, Command('p', setup));
  return s;
}

// The stream gets through page setup and into an 'f' command whose payload promises more literal
// bytes than it carries. The refusal must land between offsets 68 and 76.
ByteVec BadPackBits() {
  ByteVec s = Command('K', {0, 0, 0, 0});
  Append(s, Command('p', PageSetup()));
  Append(s, Command('u', {'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32}));
  Append(s, Command('f', {0x7F, 1, 2, 3}));  // a literal of 128 bytes with 3 present
  Append(s, Command('s', {0, 0, 1, 0}));
  return s;
}

// The four bad streams go to one server in turn. Each must be refused with an offset and a reason,
// and none may count a page. A valid job sent afterwards must still print.
TEST(PrinterStreams, MalformedJobsAreRefusedAndTheNextJobPrints) {
  const BadStream cases[] = {
      {"cut off", CutOff(), 8, CutOff().size(), ""},
      {"bad length", BadLength(), 8, 8, "39"},
      {"bad PackBits", BadPackBits(), 68, 76, ""},
      {"not a command", {'x', 'y', 'z'}, 0, 0, "neither"},
  };
  ServedPrinter p;
  std::uint64_t refused = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendJob(p.port(), c.bytes);
    // The wait is for the count to reach refused + 1, not a fixed number, so each check is tied to
    // the job just sent rather than to an earlier refusal.
    ASSERT_TRUE(WaitUntil(
        [&] { return p.Control("status")["state"]["counters"]["refused_jobs"] == refused + 1; }));
    ++refused;
    const auto status = p.Control("status");
    const std::string error = status["last_error"];
    std::size_t offset = 0;
    // last_error must begin with "offset N:". A return of 1 means the number was read, and the
    // full message is printed when it was not.
    ASSERT_EQ(std::sscanf(error.c_str(), "offset %zu:", &offset), 1) << error;
    EXPECT_GE(offset, c.min_offset) << error;
    EXPECT_LE(offset, c.max_offset) << error;
    EXPECT_NE(error.find(c.reason_part), std::string::npos) << error;
    EXPECT_EQ(status["state"]["counters"]["pages"], 0);
  }

  SendJob(p.port(), Job(OnePage(0xF0, 4)));
  ASSERT_TRUE(WaitUntil([&] { return p.Control("status")["state"]["counters"]["pages"] == 1; }));
  // The refused jobs above used up no job numbers: the first good job gets job-000001.
  const auto dir = p.dir() / "out" / "job-000001";
  EXPECT_TRUE(std::filesystem::exists(dir / "page-001.png"));
  std::ifstream in(dir / "page-001.json");
  const auto record = nlohmann::json::parse(in);
  // The expected black dot count is 4 * 8 * 4 = 128.
  EXPECT_EQ(record["dots"]["K"], 4 * 8 * 4);
  EXPECT_EQ(record["cut"], true);
  EXPECT_EQ(record["copies"], 1);
  EXPECT_EQ(record["resolution"], nlohmann::json({600, 600}));
  EXPECT_EQ(p.Control("status")["state"]["counters"]["cuts"], 1);
}

// The job size limit is 4096 bytes and streams are kept. A 100-page job goes over the limit and is
// refused. The one-page job after it prints, and its kept job.prn must equal the bytes sent.
TEST(PrinterStreams, OversizedJobIsRefusedAndKeptStreamsMatchWhatWasSent) {
  ServerConfig sc;
  sc.max_job_bytes = 4096;
  sc.keep_streams = true;
  ServedPrinter p({}, sc);
  ByteVec pages;
  for (int i = 0; i < 100; ++i) Append(pages, OnePage());
  const ByteVec big = Job(pages);
  // Guards the premise: if the big job fit within the limit, the refusal check would test nothing.
  ASSERT_GT(big.size(), 4096u);
  SendJob(p.port(), big);
  ASSERT_TRUE(
      WaitUntil([&] { return p.Control("status")["state"]["counters"]["refused_jobs"] == 1; }));
  EXPECT_NE(std::string(p.Control("status")["last_error"]).find("larger than 4096"),
            std::string::npos);

  const ByteVec small = Job(OnePage());
  SendJob(p.port(), small);
  ASSERT_TRUE(WaitUntil([&] { return p.Control("status")["state"]["counters"]["pages"] == 1; }));
  std::ifstream kept(p.dir() / "out" / "job-000001" / "job.prn", std::ios::binary);
  const ByteVec got((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, small);
}

// The connection sends the first 20 bytes of a job and then stays open and silent.
TEST(PrinterStreams, AJobThatStopsArrivingIsRefused) {
  ServedPrinter p;
  const int fd = ConnectTo(p.port());
  ByteVec part = Job(OnePage());
  part.resize(20);
  ASSERT_EQ(::send(fd, part.data(), part.size(), 0), 20);
  // job_state must first change to 1 once the partial bytes arrive; only then is the refusal
  // awaited.
  ASSERT_TRUE(WaitUntil([&] { return p.Control("status")["job_state"] == 1; }));
  // Six seconds instead of the default five leaves room for the fixture's 2000 ms idle timeout
  // plus polling.
  ASSERT_TRUE(
      WaitUntil([&] { return p.Control("status")["state"]["counters"]["refused_jobs"] == 1; }, 6));
  EXPECT_NE(std::string(p.Control("status")["last_error"]).find("stopped arriving"),
            std::string::npos);
  ::close(fd);
}

}  // namespace
}  // namespace vtx52::printer
