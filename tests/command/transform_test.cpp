// Opening transforms on either record kind, the function codes, and job start.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "transform_fixture.h"

namespace vtx52::command::testing {
namespace {

std::vector<char> Letters(const stream::DecodeResult& r) {
  std::vector<char> letters;
  for (const auto& c : r.commands) letters.push_back(c.letter);
  return letters;
}

// A job settings record alone, signed, as the printer interface library hands it over.
std::vector<std::uint8_t> SignedDevmode() {
  std::vector<std::uint8_t> bytes(kDevmodeSize);
  const DevmodeView s(bytes.data());
  s.WriteSignature();
  s.set_dmSize(220);
  s.set_dmDriverExtra(static_cast<std::uint16_t>(kDevmodePrivateSize));
  s.set_dmPrintQuality(600);
  s.set_dmYResolution(600);
  return bytes;
}

using OpenTest = TransformTest;

TEST_F(OpenTest, RefusesNullArgumentsAndForeignRecords) {
  MakeDevice({});
  EXPECT_EQ(OpenCommandTransform(nullptr, &*printer_), nullptr);
  EXPECT_EQ(OpenCommandTransform(device_.data(), nullptr), nullptr);
  std::vector<std::uint8_t> foreign(kDeviceRecordSize, 0x41);
  EXPECT_EQ(OpenCommandTransform(foreign.data(), &*printer_), nullptr);
  // A device record whose settings copy is not this driver's.
  settings().set_dmDriverExtra(100);
  EXPECT_EQ(OpenCommandTransform(device_.data(), &*printer_), nullptr);
}

// A settings record for a printer named "APPDEV" is still a settings record: it never reads a
// device record's fields past its own end.
TEST_F(OpenTest, SettingsRecordNamedLikeADeviceRecordOpensAsSettings) {
  auto devmode = SignedDevmode();
  DevmodeView(devmode.data()).set_dmDeviceName("APPDEV");
  auto* t = OpenCommandTransform(devmode.data(), &*printer_);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->device.hasDevice());
  t->printer.RedirectTo([this](std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return b.size();
  });
  EXPECT_EQ(ExecCommandTransform(t, kJobStart, nullptr, nullptr), 1);
  EXPECT_EQ(ExecCommandTransform(t, kPageStart, nullptr, nullptr), 1);
  EXPECT_EQ(ExecCommandTransform(t, kBand, nullptr, nullptr), 0);
  EXPECT_EQ(ExecCommandTransform(t, kJobEnd, nullptr, nullptr), 1);
  EXPECT_TRUE(out_.empty());
  EXPECT_EQ(CloseCommandTransform(t), 1);
}

TEST_F(OpenTest, UnknownCodesFailAndSendNothing) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  for (std::int32_t code : {0, 5, 18, 25, 26, 27, 30, 43, 44, 61, -1})
    EXPECT_EQ(ExecCommandTransform(context_, code, nullptr, nullptr), 0) << code;
  EXPECT_TRUE(out_.empty());
  EXPECT_EQ(ExecCommandTransform(nullptr, kJobStart, nullptr, nullptr), 0);
  EXPECT_EQ(CloseCommandTransform(nullptr), 0);
}

struct BlockWidthCase {
  std::int16_t dpi;
  std::optional<std::uint32_t> stored;  // APGD_DWPEAKDOTCNTBLOCKNUM, none = deleted
  std::uint32_t peakBlocks;
  std::uint32_t blockWidth;
};

class BlockWidthTest : public TransformTest,
                       public ::testing::WithParamInterface<BlockWidthCase> {};

TEST_P(BlockWidthTest, FollowsPeakBlockCountAndResolution) {
  const auto& c = GetParam();
  if (c.stored) {
    SetDword("APGD_DWPEAKDOTCNTBLOCKNUM", *c.stored);
  } else {
    ASSERT_TRUE(printer_->DeleteData("APGD_DWPEAKDOTCNTBLOCKNUM"));
  }
  JobShape shape;
  shape.dpi = c.dpi;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(context_->settings.peakBlockCount, c.peakBlocks);
  EXPECT_EQ(context_->settings.blockWidth, c.blockWidth);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockWidthTest,
    ::testing::Values(BlockWidthCase{1200, 40u, 40, 128}, BlockWidthCase{600, 40u, 40, 64},
                      BlockWidthCase{1200, std::nullopt, 40, 128},
                      BlockWidthCase{1200, 10u, 10, 512},
                      // Values that would divide by zero or overflow the table fall back.
                      BlockWidthCase{1200, 0u, 40, 128}, BlockWidthCase{600, 3000u, 40, 64},
                      BlockWidthCase{600, 0x40000000u, 40, 64},
                      BlockWidthCase{600, 2562u, 2562, 1}));

TEST_F(OpenTest, MissingSkipFlagsTakeTheirFallbacks) {
  ASSERT_TRUE(printer_->DeleteData("APGD_BRASTERSKIPFLAG"));
  ASSERT_TRUE(printer_->DeleteData("APGD_BBLOCKSKIPFLAG"));
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(context_->settings.rasterSkip, 1u);
  EXPECT_EQ(context_->settings.blockSkip, 0u);
}

using JobStartTest = TransformTest;

TEST_F(JobStartTest, SendsJobHeaderAndCompressionThenOpensColour) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  EXPECT_TRUE(context_->color.isOpen());
  const auto r = stream::DecodeAll(out_);
  EXPECT_EQ(Letters(r), (std::vector<char>{'K', 'b'}));
  ASSERT_EQ(r.commands.size(), 2u);
  EXPECT_EQ(r.commands[1].compression, std::optional<bool>(true));
}

TEST_F(JobStartTest, JobAlreadyStartedSendsNoHeaderButOpensColour) {
  MakeDevice({});
  record().set_stateFlags(DeviceRecordView::kStateJobStarted);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  EXPECT_TRUE(out_.empty());
  EXPECT_TRUE(context_->color.isOpen());
}

TEST_F(JobStartTest, ColourCorrectionRefusingTheSettingsFailsTheCode) {
  JobShape shape;
  shape.planeCount = 6;  // colour correction refuses six planes
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 0);
}

TEST_F(JobStartTest, WholeJobDecodesWithJobEndLast) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({White}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason << " at " << r.fault->offset;
  ASSERT_FALSE(r.commands.empty());
  ASSERT_TRUE(r.commands.back().end);
  EXPECT_EQ(r.commands.back().end->type, 2);
  EXPECT_EQ(r.pages.size(), 1u);
  EXPECT_FALSE(context_->color.isOpen());
}

// A device reset within a document moves the transform to the new device record: the rest of
// the job prints from it alone, and the released record is neither read nor written again.
TEST_F(JobStartTest, RebindMovesTheJobToTheNewDeviceRecord) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  const PageImage ink = [](std::uint32_t dot, std::uint32_t line) -> std::uint32_t {
    return dot < 64 && line < 20 ? 0 : 0xFFFFFF;
  };
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  ASSERT_TRUE(PrintPage(ink));
  std::vector<std::uint8_t> unsigned_record(kDeviceRecordSize);
  EXPECT_FALSE(RebindToDevice(context_, std::span<std::uint8_t, kDeviceRecordSize>(
                                            unsigned_record.data(), kDeviceRecordSize)));
  std::vector<std::uint8_t> moved = device_;
  ASSERT_TRUE(RebindToDevice(
      context_, std::span<std::uint8_t, kDeviceRecordSize>(moved.data(), kDeviceRecordSize)));
  std::swap(device_, moved);                    // the fixture draws through the new record
  std::fill(moved.begin(), moved.end(), 0xCD);  // and the old one is released
  ASSERT_TRUE(PrintPage(ink));
  ASSERT_EQ(ExecCommandTransform(context_, kJobEnd, nullptr, nullptr), 1);
  EXPECT_TRUE(std::all_of(moved.begin(), moved.end(), [](std::uint8_t b) { return b == 0xCD; }));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason << " at " << r.fault->offset;
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[1].dots, r.pages[0].dots);
  EXPECT_GT(r.pages[1].dots[3], 0u) << "the black square reaches the second page";

  // A transform on a job settings record has no device to move.
  auto devmode = SignedDevmode();
  auto* t = OpenCommandTransform(devmode.data(), &*printer_);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(RebindToDevice(
      t, std::span<std::uint8_t, kDeviceRecordSize>(device_.data(), kDeviceRecordSize)));
  EXPECT_EQ(CloseCommandTransform(t), 1);
}

// Job end without colour correction open (job start failed or never ran) still writes the job
// end but reports the failure, as closing colour correction does.
TEST_F(JobStartTest, JobEndWithoutColourCorrectionFails) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ExecCommandTransform(context_, kJobEnd, nullptr, nullptr), 0);
  const auto r = stream::DecodeAll(out_);
  ASSERT_EQ(r.commands.size(), 1u);
  ASSERT_TRUE(r.commands[0].end);
  EXPECT_EQ(r.commands[0].end->type, 2);
}

// The command-line checker accepts the stream of a whole colour and monochrome job.
TEST_F(JobStartTest, CommandLineCheckerAcceptsTheJob) {
  const std::filesystem::path tool = std::filesystem::path(VTX52_BIN_DIR) / "vtx52";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vtx52 is not part of this build";
  JobShape shape;
  shape.extent = 60;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage label = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    if (y >= 16 && y < 32) return 0xFFFFFF;
    return x < 100 ? 0x000000 : (x < 180 ? 0xE02020 : 0xFFFFFF);
  };
  ASSERT_TRUE(PrintJob({label, White, label}));
  const auto file = dir_ / "job.prn";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(out_.data()), static_cast<std::streamsize>(out_.size()));
  std::string program = tool.string(), verb = "decode", flag = "--check", path = file.string();
  char* argv[] = {program.data(), verb.data(), flag.data(), path.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Writes that take part of the bytes are repeated; a write that takes nothing fails the code
// instead of looping.
TEST_F(JobStartTest, PartialWritesAreCompletedAndEmptyWritesFail) {
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  context_->printer.RedirectTo([this](std::span<const std::uint8_t> b) {
    const std::size_t n = std::min<std::size_t>(b.size(), 3);
    out_.insert(out_.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  });
  ASSERT_TRUE(PrintJob({White}));
  EXPECT_FALSE(Decode().fault);

  context_->printer.RedirectTo([](std::span<const std::uint8_t>) { return std::size_t{0}; });
  record().set_stateFlags(0);
  EXPECT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 0);
}

// The real spooler: the job's bytes reach the file port exactly as the transform wrote them,
// also when the spooler takes a few bytes per call.
TEST_F(JobStartTest, PrintsThroughTheSpoolerInSmallWrites) {
  const auto outFile = dir_ / "out.prn";
  platform::SpoolerOptions options;
  options.state_dir = dir_ / "state";
  options.max_write_chunk = 5;
  auto chunked = platform::Spooler::Open(options);
  ASSERT_TRUE(chunked);
  ASSERT_TRUE(chunked->AddPrinter("file", "file:" + outFile.string(), "Brightlane BLX-7700C"));
  auto p = chunked->OpenPrinter("file", platform::Access::kAdminister);
  ASSERT_TRUE(p);
  MakeDevice({});
  ASSERT_NE(p->StartDoc({"label", "RAW", std::nullopt}), 0u);
  auto* t = OpenCommandTransform(device_.data(), &*p);
  ASSERT_NE(t, nullptr);
  std::swap(t, context_);
  ASSERT_TRUE(PrintJob({[](std::uint32_t x, std::uint32_t y) {
    return (x / 8 + y) % 3 == 0 ? 0x000000u : 0xFFFFFFu;
  }}));
  ASSERT_TRUE(p->EndDoc());
  std::vector<std::uint8_t> written;
  {
    std::ifstream in(outFile, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
  }
  out_ = written;
  const auto r = Decode();
  EXPECT_FALSE(r.fault) << r.fault->reason;
  EXPECT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(CloseCommandTransform(context_), 1);
  context_ = t;
}

}  // namespace
}  // namespace vtx52::command::testing
