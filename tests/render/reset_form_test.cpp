// A device reset in the middle of a form job, through the driver and the real command transform:
// the recording keeps the pages before the reset and its job header, and a form deleted after
// reading is still printed over after the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "../platform/temp_state.h"
#include "driver_device.h"
#include "vtx52/device_record.h"
#include "vtx52/engine/engine.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"
#include "vtx52/render/driver.h"
#include "vtx52/render/services.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_store.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::render::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRecordForm = 0x80000001u;
constexpr std::uint32_t kPrintOver = 0x80000002u;
constexpr std::uint32_t kPrintOverDeleted = 0x80000012u;  // and delete the form after reading
constexpr std::int32_t kFirstFormNumber = 5;

struct JobPlan {
  std::uint32_t overlay_mode = 0;
  int pages = 2;
  bool reset_after_first_page = false;
};

struct JobResult {
  bool started = false, pages_sent = false, ended = false;
  stream::DecodeResult printed;  // what reached the printer's port
};

class ResetFormTest : public platform::testing::TempState {
 protected:
  void SetUp() override {
    TempState::SetUp();
    if (HasFatalFailure()) return;
    printer_ = AddAndOpen("label", "file:" + port_file().string());
    // Installation stores the papers a job may use; the default one is enough here.
    std::array<std::uint8_t, kDevmodeSize> dm{};
    ASSERT_TRUE(settings::MakeDefaultDevmode(dm, &*printer_));
    settings::PaperRecord paper;
    std::copy_n(dm.begin() + DevmodeView::k_paper, kPaperRecordSize, paper.begin());
    ASSERT_TRUE(settings::WritePaperList(*printer_, std::span(&paper, 1)));
    SetDriverServices(DefaultDriverServices());
  }
  void TearDown() override {
    ReleaseDevice();
    printer_.reset();
    TempState::TearDown();
  }

  void ReleaseDevice() {
    if (device_) device_->Release();
    device_.reset();
  }

  fs::path port_file() const { return dir_ / "port.prn"; }
  fs::path form_file() const { return dir_ / "label.ofe"; }

  // The printer's default settings with the form overlay of `mode` on the form file.
  std::array<std::uint8_t, kDevmodeSize> Settings(std::uint32_t mode) {
    std::array<std::uint8_t, kDevmodeSize> dm{};
    EXPECT_TRUE(settings::MakeDefaultDevmode(dm, &*printer_));
    EXPECT_TRUE(settings::ValidateDevmode(dm, *printer_));
    const DevmodeView s(dm.data());
    s.set_overlayMode(static_cast<std::int32_t>(mode));
    s.set_overlayVariant(2);
    s.set_overlayFormId(mode ? kFirstFormNumber : 0);
    EXPECT_TRUE(s.set_overlayFilePath(form_file().string()));
    EXPECT_TRUE(s.set_overlayFormName("Reset"));
    return dm;
  }

  // The engine's device reset: a new device from the same settings takes over the document,
  // and the old device is released before the new surface is made.
  bool Reset(const std::uint8_t* devmode) {
    auto fresh = std::make_unique<DriverDevice>();
    if (!fresh->Create(devmode, &*printer_) || DrvResetPDEV(device_->pdev, fresh->pdev) != 1) {
      fresh->Release();
      return false;
    }
    device_->Release();
    device_ = std::move(fresh);
    return device_->EnableSurface();
  }

  // One page with a black bar in its first band, `page` decides the bar's length.
  bool Page(int page) {
    SURFOBJ* so = device_->so;
    if (DrvStartPage(so) != 1) return false;
    POINTL o;
    if (DrvStartBanding(so, &o) != 1) return false;
    auto* px = static_cast<std::uint8_t*>(so->pvBits);
    for (int y = 10; y < 20; ++y)
      std::fill_n(px + y * so->lDelta + 4 * 100, 4 * 40 * (page + 1), 0);
    for (int guard = 0; guard < 10000 && (o.x != -1 || o.y != -1); ++guard)
      if (DrvNextBand(so, &o) != 1) return false;
    return true;
  }

  // Runs one document on the current device (made first when there is none) as one spooler job.
  JobResult Document(const JobPlan& plan) {
    JobResult r;
    const auto dm = Settings(plan.overlay_mode);
    if (!device_) {
      device_ = std::make_unique<DriverDevice>();
      if (!device_->Create(dm.data(), &*printer_) || !device_->EnableSurface()) return r;
    }
    const auto before = ReadPort().size();
    platform::DocInfo doc;
    doc.document_name = "label";
    EXPECT_NE(printer_->StartDoc(doc), 0u);
    r.started = DrvStartDoc(device_->so, u"label", 1) == 1;
    r.pages_sent = r.started;
    for (int page = 0; page < plan.pages && r.pages_sent; ++page) {
      if (page == 1 && plan.reset_after_first_page)
        r.pages_sent = Reset(dm.data()) && DrvStartDoc(device_->so, u"label", 1) == 1;
      r.pages_sent = r.pages_sent && Page(page);
    }
    r.ended = r.pages_sent && DrvEndDoc(device_->so, 0) == 1;
    if (r.ended) {
      EXPECT_TRUE(printer_->EndDoc());
    } else {
      printer_->Abort();
    }
    const auto all = ReadPort();
    r.printed = stream::DecodeAll(std::vector<std::uint8_t>(all.begin() + before, all.end()));
    EXPECT_FALSE(r.printed.fault) << r.printed.fault->reason;
    return r;
  }

  std::vector<std::uint8_t> ReadPort() const {
    std::ifstream in(port_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::optional<platform::PrinterHandle> printer_;
  std::unique_ptr<DriverDevice> device_;
};

int Count(const stream::DecodeResult& r, char letter) {
  return static_cast<int>(std::count_if(r.commands.begin(), r.commands.end(),
                                        [letter](const auto& c) { return c.letter == letter; }));
}

std::uint64_t Ink(const stream::DecodedPage& p) {
  return std::accumulate(p.dots.begin(), p.dots.end(), std::uint64_t{0});
}

std::vector<int> FormNumbers(const stream::DecodeResult& r) {
  std::vector<int> numbers;
  for (const auto& p : r.pages) numbers.push_back(p.setup.formNumber());
  return numbers;
}

TEST_F(ResetFormTest, ARecordingKeepsThePagesBeforeAReset) {
  const auto recorded = Document({kRecordForm, 2, true});
  ASSERT_TRUE(recorded.ended);
  EXPECT_TRUE(recorded.printed.commands.empty()) << "a recording sends nothing to the printer";
  ReleaseDevice();

  // Printing over the form replays the whole recording: job header, both pages, job end.
  const auto replay = Document({kPrintOver, 1, false});
  ASSERT_TRUE(replay.ended) << "the replay walk accepts the form";
  ASSERT_FALSE(replay.printed.commands.empty());
  EXPECT_EQ(replay.printed.commands.front().letter, 'K') << "the form starts with its job header";
  EXPECT_EQ(FormNumbers(replay.printed), (std::vector<int>{5, 6, 5}))
      << "two form pages, then the job's page over the first";
  ASSERT_GE(replay.printed.pages.size(), 2u);
  EXPECT_GT(Ink(replay.printed.pages[0]), 0u);
  EXPECT_LT(Ink(replay.printed.pages[0]), Ink(replay.printed.pages[1]))
      << "each form page keeps its own ink";
}

TEST_F(ResetFormTest, AFormDeletedAfterReadingIsPrintedOverAfterAReset) {
  ASSERT_TRUE(Document({kRecordForm, 2, false}).ended);
  ReleaseDevice();

  const auto job = Document({kPrintOverDeleted, 2, true});
  EXPECT_TRUE(job.started);
  EXPECT_TRUE(job.pages_sent) << "the page after the reset still has its form";
  ASSERT_TRUE(job.ended);
  EXPECT_FALSE(fs::exists(form_file())) << "the form was deleted after it was read";
  EXPECT_EQ(Count(job.printed, 'K'), 2) << "the form's job header and the job's own, no more";
  EXPECT_EQ(FormNumbers(job.printed), (std::vector<int>{5, 6, 5, 6}))
      << "the form's two pages, then both pages of the job, each over its form page";
}

TEST_F(ResetFormTest, EachDocumentOnADeviceSendsItsJobHeader) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset in the first document" : "no reset");
    const auto first = Document({0, 2, reset});
    const auto second = Document({0, 1, false});
    ASSERT_TRUE(first.ended && second.ended);
    EXPECT_EQ(Count(first.printed, 'K'), 1);
    EXPECT_EQ(first.printed.pages.size(), 2u);
    EXPECT_EQ(Count(second.printed, 'K'), 1) << "the second document starts a new job";
    EXPECT_EQ(second.printed.pages.size(), 1u);
    ReleaseDevice();
  }
}

}  // namespace
}  // namespace vtx52::render::testing
