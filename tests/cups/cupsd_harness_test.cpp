// The private scheduler itself: a raw socket:// queue and a file:// queue behind a filter deliver
// exactly what was printed, with nothing of the system's CUPS involved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "loopback_sink.h"
#include "shared_cupsd.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Binary mode and a stream iterator keep every byte, zeros and line ends included.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A PPD whose one filter passes plain text through unchanged.
constexpr const char* kPassThroughPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Test"
*Product: "(Pass-through)"
*ModelName: "Pass-through"
*ShortNickName: "Pass-through"
*NickName: "Pass-through"
*PSVersion: "(3010.000) 0"
*cupsVersion: 2.4
*cupsFilter2: "text/plain application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

TEST(PrivateCupsd, RawSocketQueueDeliversTheBytesPrinted) {
  VTX52_REQUIRE_CUPSD(cupsd);
  LoopbackSink sink;
  ASSERT_NE(sink.port(), 0);
  // The socket URI points at the loopback sink; snmp=false turns off the backend's SNMP queries.
  const std::string uri = "socket://127.0.0.1:" + std::to_string(sink.port()) + "/?snmp=false";
  const auto added = cupsd->Client("lpadmin", {"-p", "harness-raw", "-E", "-v", uri});
  ASSERT_EQ(added.exit_code, 0) << added.err;

  const fs::path input = cupsd->root() / "tmp/raw-input.bin";
  std::string bytes = "\x1b@raw bytes\n";
  // Every byte value 0 to 255 follows the text, so any translation on the way shows as a mismatch.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  WriteBytes(input, bytes);
  std::string error;
  // The raw option asks CUPS to send the file without conversion.
  const int job = cupsd->Print("harness-raw", input, {"raw"}, &error);
  ASSERT_GT(job, 0) << error;

  const JobEnd end = cupsd->WaitForJob(job, seconds(20));
  // 9 is the IPP job state "completed"; on failure the reasons and the scheduler log are printed.
  EXPECT_EQ(end.state, 9) << end.reasons << "\n" << cupsd->LogTail();
  const auto received = sink.WaitForConnections(1, seconds(5));
  // Exactly one connection, carrying the whole job.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], bytes);
}

TEST(PrivateCupsd, FileQueueRunsItsFilterAsLpAndWritesTheFile) {
  VTX52_REQUIRE_CUPSD(cupsd);
  const fs::path ppd = cupsd->root() / "tmp/passthru.ppd";
  WriteBytes(ppd, kPassThroughPpd);
  const fs::path output = cupsd->root() / "out/harness-file.txt";
  // The queue's filter chain comes from the PPD, whose cupsFilter2 line takes text/plain to raw
  // through gziptoany.
  const auto added = cupsd->Client(
      "lpadmin", {"-p", "harness-file", "-E", "-v", "file://" + output.string(), "-P", ppd});
  ASSERT_EQ(added.exit_code, 0) << added.err;

  const fs::path input = cupsd->root() / "tmp/file-input.txt";
  WriteBytes(input, "a line of text\nand another\n");
  std::string error;
  const int job = cupsd->Print("harness-file", input, {}, &error);
  ASSERT_GT(job, 0) << error;
  const JobEnd end = cupsd->WaitForJob(job, seconds(20));
  EXPECT_EQ(end.state, 9) << end.reasons << "\n" << cupsd->LogTail();
  EXPECT_EQ(ReadBytes(output), "a line of text\nand another\n");
}

}  // namespace
}  // namespace vtx52::testing
