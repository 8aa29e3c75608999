// The maintenance and setting codes: the exact job each sends, the printer data it needs, and
// the codes that send nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "transform_context.h"
#include "vtx52/command/transform.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::command {
namespace {

using ByteList = std::vector<std::uint8_t>;

// One document as the port received it: the name passed to StartDoc and every byte written after
// it, in order.
struct SentJob {
  std::string name;
  ByteList bytes;
};

// Keeps every job the spooler delivers to the printer's port.
class RecordingMonitor : public platform::PortMonitor {
 public:
  // Shared by reference with every port this monitor opens, so the tests read delivered jobs here;
  // each test clears it before running the code it checks.
  std::vector<SentJob> jobs;

  // Every open gets a fresh RecordingPort bound to jobs; the port name and error out-parameter are
  // ignored and opening never fails.
  std::unique_ptr<platform::Port> OpenPort(std::string_view, std::string*) override {
    return std::make_unique<RecordingPort>(jobs);
  }

 private:
  class RecordingPort : public platform::Port {
   public:
    explicit RecordingPort(std::vector<SentJob>& jobs) : jobs_(jobs) {}
    // Each document adds a new entry, so a code that started two documents would show as two jobs.
    bool StartDoc(std::string_view, std::uint32_t, std::string_view name) override {
      jobs_.push_back({std::string(name), {}});
      return true;
    }
    // Appends to the entry StartDoc added last, so a document must be started before any write;
    // every byte is reported as taken.
    std::size_t Write(std::span<const std::uint8_t> b) override {
      jobs_.back().bytes.insert(jobs_.back().bytes.end(), b.begin(), b.end());
      return b.size();
    }
    // The printer never answers: every read returns nothing.
    std::size_t Read(std::span<std::uint8_t>) override { return 0; }
    bool EndDoc() override { return true; }

   private:
    std::vector<SentJob>& jobs_;
  };
};

// Parses whitespace-separated hexadecimal tokens, so "1B 6D 01 00" gives {0x1B, 0x6D, 0x01, 0x00};
// std::stoul throws on a token that is not hexadecimal.
ByteList Hex(const std::string& text) {
  ByteList out;
  std::istringstream in(text);
  std::string h;
  while (in >> h) out.push_back(static_cast<std::uint8_t>(std::stoul(h, nullptr, 16)));
  return out;
}

// Prefix of most expected jobs; its trailing space lets it be joined straight to the next fragment
// without two tokens running together, and m1 and m2 below end in a space for the same reason.
const std::string kHeader = "1B 4B 04 00 02 00 00 01 ";
// Names the port sees for the documents, compared to tell setting jobs from utility print jobs.
const std::string kSettingName = "// *** Setting Command *** //";
const std::string kUtilityName = "// *** Utility Command *** //";

class UtilityCodesTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder and spooler state, so printer data stored in one test
  // never reaches another. The job settings record is built by hand, and its paper's printable
  // size is the size less both margins: 1000 - 27 - 27 = 946 wide and 800 - 30 - 30 = 740 long.
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vtx52-utility-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    platform::SpoolerOptions options;
    options.state_dir = dir_ / "state";
    spooler_ = platform::Spooler::Open(options);
    ASSERT_TRUE(spooler_);
    spooler_->SetPortMonitor(monitor_);
    ASSERT_TRUE(spooler_->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
    ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
    printer_ = spooler_->OpenPrinter("label", platform::Access::kAdminister);
    ASSERT_TRUE(printer_);
    const DevmodeView s(devmode_.data());
    s.WriteSignature();
    s.set_dmSize(220);
    s.set_dmDriverExtra(static_cast<std::uint16_t>(kDevmodePrivateSize));
    s.set_dmCopies(3);
    s.set_dmPrintQuality(600);
    s.set_dmYResolution(600);
    s.set_planeCount(4);
    s.set_jobEndValue(0x12345);
    const PaperView p = s.paper();
    p.set_key(101);
    p.set_kind(1);
    p.set_width(1000);
    p.set_length(800);
    p.set_printable_width(946);
    p.set_printable_length(740);
    p.set_top(30);
    p.set_bottom(30);
    p.set_left(27);
    p.set_right(27);
    p.set_gap(30);
  }
  // The transform was opened on printer_, so it is closed before that handle is reset, then the
  // spooler goes, and only then the folder holding its state; the error_code keeps a failed
  // removal from throwing.
  void TearDown() override {
    if (context_ != nullptr) CloseCommandTransform(context_);
    printer_.reset();
    spooler_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Opens the transform only on first use, so all codes in one test share one context; returns -1
  // when it cannot be opened. The utility value is set before every code, so leaving the argument
  // out sends 0 rather than the previous value.
  int Run(std::int32_t code, std::uint32_t utilityValue = 0) {
    if (context_ == nullptr) context_ = OpenCommandTransform(devmode_.data(), &*printer_);
    EXPECT_NE(context_, nullptr);
    if (context_ == nullptr) return -1;
    SetUtilityValue(context_, utilityValue);
    return ExecCommandTransform(context_, code, nullptr, nullptr);
  }
  void SetBinary(const std::string& name, ByteList v) {
    ASSERT_TRUE(printer_->SetData(name, platform::DataType::kBinary, v));
  }
  void SetDword(const std::string& name, std::uint32_t v) {
    ASSERT_TRUE(printer_->SetDword(name, v));
  }
  // Stores a value under each name the setting codes read, so every code in the exact-job table
  // can build its job.
  void StoreEverySetting() {
    SetDword("APUI_DWSLEEPTIMER", 0xF0000005);  // 5 minutes, power off after 240
    SetBinary("APUI_SPECIALSET", {0x11});
    SetBinary("APUI_SPECIALSET_02", {0x22});
    SetBinary("APUI_REGPOSITION", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    SetBinary("APUI_REGPAPERTYPE", {5});
    SetDword("APUI_DWCUTSTOPPOS", 0x0102);
    SetDword("APUI_DWCUTPOS", 7);
    SetDword("APUI_SPECIALTEAROFF", 0x33);
  }

  std::filesystem::path dir_;
  // Kept alive by the fixture, so the jobs vector the ports hold by reference outlives them.
  std::shared_ptr<RecordingMonitor> monitor_ = std::make_shared<RecordingMonitor>();
  std::optional<platform::Spooler> spooler_;
  std::optional<platform::PrinterHandle> printer_;
  ByteList devmode_ = ByteList(kDevmodeSize);
  // Null until the first Run; TearDown closes it.
  TransformContext* context_ = nullptr;
};

// A code and its expected job, written in Hex's text form.
struct JobCase {
  std::int32_t code;
  std::string bytes;  // the whole job
};

// Every setting and operation code against its exact job, with every value stored.
TEST_F(UtilityCodesTest, SettingAndOperationJobsAreExact) {
  // The utility value 0x1A7 goes to every code. Each job must arrive as one document named as a
  // setting command, match its bytes exactly, and decode in strict mode without fault.
  StoreEverySetting();
  const std::string m1 = "1B 6D 01 00 ";
  const std::string m2 = "1B 6D 02 00 ";
  const std::string store = "71 0E 00 00";
  const JobCase cases[] = {
      {10, kHeader + "1B 63 02 00 12 00"},
      {11, kHeader + "1B 63 02 00 11 00"},
      {28, kHeader + "1B 63 02 00 10 00"},
      {32, kHeader + "1B 63 02 00 21 00"},
      {33, kHeader + "1B 63 02 00 20 00"},
      {45, kHeader + "1B 63 02 00 22 00"},
      {46, kHeader + "1B 63 02 00 30 00"},
      {49, kHeader + "1B 63 02 00 40 00"},
      {52, kHeader + "1B 63 02 00 41 00"},
      {57, kHeader + "1B 63 02 00 50 00"},
      {58, kHeader + "1B 63 02 00 51 00"},
      {60, kHeader + "1B 63 02 00 13 00"},
      {15, kHeader + m1 + "71 0D 00 00"},
      {16, kHeader + m2 + "71 00 00 04 05 00 00 F0 " + store},
      {17, kHeader + m2 + "71 06 00 04 11 22 00 00 " + store},
      {19, kHeader + m2 +
               "71 01 00 14 05 04 01 02 03 00 00 00 00 0A 07 08 09 00 00 00 00 00 00 00 " + store},
      {20, kHeader + m2 + "71 14 00 04 A7 A7 00 00 " + store},
      {21, m1 + "71 05 00 04 05 00 00 00"},
      {22, m1 + "72 01 00 00"},
      {23, m1 + "72 1B 00 00"},
      {24, kHeader + m2 + "71 07 00 04 02 07 00 00 " + store},
      {31, kHeader + m1 + "71 12 00 04 33 00 00 00"},
      {34, kHeader + m1 + "71 13 00 08 00 00 00 00 00 00 00 00"},
      {35, kHeader + m1 + "71 11 00 00"},
      {36, kHeader + m1 + "71 10 00 04 01 01 00 00"},
      {37, kHeader + m1 + "71 10 00 04 02 01 00 00"},
      {38, kHeader + m1 + "71 10 00 04 00 01 00 00"},
      {39, kHeader + m1 + "71 0F 00 04 01 00 00 00"},
      {40, kHeader + m1 + "71 0F 00 04 02 00 00 00"},
      {41, kHeader + m1 + "71 0F 00 04 00 00 00 00"},
      {42, kHeader + m1 + "71 15 00 00"},
      {50, kHeader + m1 + "71 16 00 04 01 00 00 00"},
      {51, kHeader + m1 + "71 16 00 04 00 00 00 00"},
      {53, kHeader + m1 + "71 17 00 02 00 00"},
      {54, kHeader + m1 + "71 18 00 04 01 03 00 00"},
      {55, kHeader + m1 + "71 19 00 04 02 01 00 00"},
      {56, kHeader + m1 + "71 19 00 04 02 00 00 00"},
      {59, kHeader + m1 + "71 1A 00 04 03 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    // Cleared per code so that the single-job check sees only this code's document.
    monitor_->jobs.clear();
    EXPECT_EQ(Run(c.code, 0x1A7), 1);
    ASSERT_EQ(monitor_->jobs.size(), 1u);
    EXPECT_EQ(monitor_->jobs[0].name, kSettingName);
    EXPECT_EQ(monitor_->jobs[0].bytes, Hex(c.bytes));
    stream::DecodeOptions strict;
    strict.strict = true;
    const auto decoded = stream::DecodeAll(monitor_->jobs[0].bytes, strict);
    EXPECT_FALSE(decoded.fault) << decoded.fault->reason;
  }
}

// Values that cannot be read: some codes send a default, the others send nothing at all.
TEST_F(UtilityCodesTest, MissingPrinterData) {
  // Nothing is stored in this test, so codes 16 and 31 run with their printer data absent.
  monitor_->jobs.clear();
  EXPECT_EQ(Run(16), 1);  // the sleep timer falls back to 0
  ASSERT_EQ(monitor_->jobs.size(), 1u);
  EXPECT_EQ(monitor_->jobs[0].bytes,
            Hex(kHeader + "1B 6D 02 00 71 00 00 04 00 00 00 00 71 0E 00 00"));
  monitor_->jobs.clear();
  EXPECT_EQ(Run(31), 1);  // the tear-off value falls back to 0
  ASSERT_EQ(monitor_->jobs.size(), 1u);
  EXPECT_EQ(monitor_->jobs[0].bytes, Hex(kHeader + "1B 6D 01 00 71 12 00 04 00 00 00 00"));

  // The spooler's own job list is counted as well as the port's, to show the failing codes leave
  // no job queued there either.
  const std::size_t jobsBefore = printer_->Jobs().size();
  SetBinary("APUI_SPECIALSET", {1});            // the second byte is missing
  SetBinary("APUI_REGPOSITION", {1, 2, 3, 4});  // too short for the head positions
  SetBinary("APUI_REGPAPERTYPE", {5});
  SetDword("APUI_DWCUTSTOPPOS", 3);  // the cut position is missing
  monitor_->jobs.clear();
  for (const std::int32_t code : {17, 19, 24, 48}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(Run(code), 0);
  }
  // Code 21 runs only after the paper type is deleted, having been stored just above.
  printer_->DeleteData("APUI_REGPAPERTYPE");
  EXPECT_EQ(Run(21), 0);
  EXPECT_TRUE(monitor_->jobs.empty());
  EXPECT_EQ(printer_->Jobs().size(), jobsBefore);
}

TEST_F(UtilityCodesTest, CodesWithoutAJobReturnZeroAndSendNothing) {
  StoreEverySetting();
  // Besides the codes the transform refuses, 9 and 1000 also build no job; each returns 0 and
  // leaves nothing at the port or in the spooler.
  for (const std::int32_t code : {0, 5, 9, 18, 25, 26, 27, 30, 43, 44, 61, -1, 1000}) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(Run(code), 0);
  }
  EXPECT_TRUE(monitor_->jobs.empty());
  EXPECT_TRUE(printer_->Jobs().empty());
}

// A failed write: codes 35-41 end their document anyway, the others drop it; code 42 reports
// success whatever happened.
TEST_F(UtilityCodesTest, FailureRules) {
  // The context has to exist before its printer output can be redirected, so a working code runs
  // first and its job is discarded.
  ASSERT_EQ(Run(10), 1);  // opens the context
  monitor_->jobs.clear();
  // From here every write takes no bytes.
  context_->printer.RedirectTo([](std::span<const std::uint8_t>) { return std::size_t{0}; });
  EXPECT_EQ(Run(10), 0);
  EXPECT_EQ(Run(15), 0);
  // Codes 10 and 15 drop their documents, so nothing reaches the port.
  EXPECT_TRUE(monitor_->jobs.empty());
  EXPECT_EQ(Run(35), 0);
  EXPECT_EQ(Run(39), 0);
  // Codes 35 and 39 still end their documents, so the port sees two jobs that started but received
  // no bytes.
  ASSERT_EQ(monitor_->jobs.size(), 2u);
  EXPECT_EQ(monitor_->jobs[0].name, kSettingName);
  EXPECT_TRUE(monitor_->jobs[0].bytes.empty());
  EXPECT_EQ(Run(42), 1);

  // A document already open on the handle: no job can start.
  ASSERT_NE(printer_->StartDoc({"other", "RAW", std::nullopt}), 0u);
  EXPECT_EQ(Run(42), 1);
  EXPECT_EQ(Run(35), 0);
  EXPECT_EQ(Run(12), 0);
  // Ends the document this test opened, so TearDown finds none open on the handle.
  printer_->Abort();
}

// kind is the first data byte expected in the utility print command, paperKind is set on the
// caller's paper before the code runs, and kindCode is the kind expected in the page setup sent.
struct PrintCase {
  std::int32_t code;
  std::uint8_t kind;
  std::uint32_t paperKind;
  std::uint8_t kindCode;  // the page setup's
};

// The utility print sequence: header, utility print, the page setup of an adjusted copy, one
// copy, page end and job end carrying the caller's end value.
TEST_F(UtilityCodesTest, UtilityPrints) {
  const PrintCase cases[] = {
      {12, 1, 1, 1}, {13, 3, 1, 1}, {14, 0, 9, 3}, {29, 4, 8, 0}, {47, 5, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    DevmodeView(devmode_.data()).paper().set_kind(c.paperKind);
    monitor_->jobs.clear();
    EXPECT_EQ(Run(c.code), 1);
    ASSERT_EQ(monitor_->jobs.size(), 1u);
    EXPECT_EQ(monitor_->jobs[0].name, kUtilityName);
    const auto d = stream::DecodeAll(monitor_->jobs[0].bytes);
    ASSERT_FALSE(d.fault) << d.fault->reason;
    std::string letters;
    for (const auto& cmd : d.commands) letters += cmd.letter;
    // The letters fix the indexes used below: 1 is the utility print, 2 the page setup, 3 the copy
    // count, and 4 and 5 the page end and job end.
    ASSERT_EQ(letters, "Kzpnss");
    EXPECT_EQ(d.commands[1].data.at(0), c.kind);
    ASSERT_TRUE(d.commands[1].timestamp);
    EXPECT_EQ(d.commands[2].page_setup->kind(), c.kindCode);
    EXPECT_EQ(d.commands[3].count, 1);
    EXPECT_EQ(d.commands[4].end->type, 1);
    // The end value 0x12345 from SetUp is expected back as 0x2345 in both end commands, so only
    // its low 16 bits reach the stream.
    EXPECT_EQ(d.commands[4].end->value, 0x2345);
    EXPECT_EQ(d.commands[5].end->type, 2);
    EXPECT_EQ(d.commands[5].end->value, 0x2345);
  }
  // The caller's record is left as it was.
  EXPECT_EQ(DevmodeView(devmode_.data()).paper().kind(), 1u);
}

// Code 48 prints on the stored paper 307, which replaces the caller's paper.
TEST_F(UtilityCodesTest, UtilityPrintOnPaper307) {
  // Two paper records side by side with a count of 2: key 307 sits only in the second, so the
  // second record has to be read to find it.
  ByteList papers(2 * kPaperRecordSize);
  PaperView(papers.data()).set_key(300);
  const PaperView p307(papers.data() + kPaperRecordSize);
  p307.set_key(307);
  p307.set_kind(9);
  p307.set_width(500);
  p307.set_length(400);
  SetDword("APUI_PAPERNUM", 2);
  SetBinary("APUI_PAPERINFO", papers);
  EXPECT_EQ(Run(48), 1);
  ASSERT_EQ(monitor_->jobs.size(), 1u);
  const auto d = stream::DecodeAll(monitor_->jobs[0].bytes);
  ASSERT_FALSE(d.fault) << d.fault->reason;
  ASSERT_GE(d.commands.size(), 3u);
  // The data byte and page setup kind come from paper 307, not from the caller's kind 1 paper.
  EXPECT_EQ(d.commands[1].data.at(0), 10);
  EXPECT_EQ(d.commands[2].page_setup->kind(), 3);
  EXPECT_EQ(DevmodeView(devmode_.data()).paper().key(), 307u);

  // A paper count larger than the stored list: nothing is read past it, nothing is sent.
  SetDword("APUI_PAPERNUM", 3);
  monitor_->jobs.clear();
  EXPECT_EQ(Run(48), 0);
  EXPECT_TRUE(monitor_->jobs.empty());
}

}  // namespace
}  // namespace vtx52::command
