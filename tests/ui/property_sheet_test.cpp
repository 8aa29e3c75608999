// The document property sheet: the pages its printer shows, each sheet's own page context, the
// result handed back to the caller's record, and sheets that cannot be built leaving nothing.
#include <gtest/gtest.h>

#include "queries_fixture.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/ui/property_sheet.h"

namespace vtx52::ui {
namespace {

using settings::names::kPrintLayout;
using settings::names::kUtility;
using testing::QueriesTest;
using testing::Record;

// Stands in for the sheet's host: takes the pages, hands out handles.
struct FakeSheet {
  // The title, icon and procedure of one page the sheet was asked to add, in the order it was
  // asked.
  struct Page {
    std::string title;
    int icon;
    DialogProcedure* procedure;
  };
  std::vector<Page> pages;
  bool refuse = false;
  // The handle is incremented before it is returned, so the first page gets 0x101 and no page gets
  // 0, the value Call returns for a refusal.
  std::intptr_t next_handle = 0x100;

  // sheet carries the FakeSheet's address. Any function other than adding a page, and every call
  // while refuse is set, returns 0 and records nothing.
  static std::intptr_t Call(std::intptr_t sheet, std::uint32_t function, std::intptr_t param1,
                            std::intptr_t /*param2*/) {
    auto* self = reinterpret_cast<FakeSheet*>(sheet);
    if (function != CPSFUNC_ADD_PROPSHEETPAGEW || self->refuse) return 0;
    const auto* page = reinterpret_cast<const PropSheetPage*>(param1);
    self->pages.push_back({page->title, page->icon, page->procedure});
    return ++self->next_handle;
  }
};

// A page that only remembers which sheet's context it was made with.
class ProbePage : public DialogProcedure {
 public:
  // ProbePage keeps a reference to the context it was made with, so the tests can compare it with
  // the sheet's own context.
  explicit ProbePage(PageContext& context) : context(context) {}
  bool Handle(Dialog&, const DialogEvent&) override { return false; }
  PageContext& context;
};
std::unique_ptr<DialogProcedure> MakeProbe(PageContext& context) {
  return std::make_unique<ProbePage>(context);
}

// An entry without a factory, icon 152, is never added. The kPrintLayout page appeared for layouts
// 1 and 2, and the kUtility page only for utility 1.
const SheetPageEntry kTestPages[] = {
    {nullptr, 5299, 151, PageCondition::kAlways, MakeProbe},
    {nullptr, 5300, 152, PageCondition::kAlways, nullptr},  // not built yet
    {nullptr, 5303, 355, PageCondition::kPrintLayout, MakeProbe},
    {nullptr, 5304, 150, PageCondition::kUtility, MakeProbe},
};

class PropertySheetTest : public QueriesTest {
 protected:
  void SetUp() override {
    QueriesTest::SetUp();
    // Every sheet of "label" needs the help name that installation stores, so the fixture's
    // printer gets it here.
    InstallHelpName(*printer_);
  }
  // A second printer as its installation leaves it: papers and (unless asked not to) help.
  platform::PrinterHandle Install(const std::string& name, bool with_help = true) {
    auto printer = AddAndOpen(name);
    // The new printer is given the fixture's papers, as installation would store them.
    std::vector<settings::PaperRecord> papers(fixture_.papers.begin(), fixture_.papers.end());
    EXPECT_TRUE(settings::WritePaperList(printer, papers));
    if (with_help) InstallHelpName(printer);
    return printer;
  }
  // What the printer's installation stores; a printer without it gets no sheet.
  static void InstallHelpName(platform::PrinterHandle& printer) {
    // kName holds seven letters and a terminating zero.
    static constexpr std::uint8_t kName[] = "VTX52SH";
    ASSERT_TRUE(printer.SetData(settings::names::kDriverHelpName, platform::DataType::kSz, kName));
  }
  struct Sheet {
    // info holds the addresses of host and header, so a Sheet has to stay where it was created
    // while a sheet is open.
    FakeSheet host;
    DocumentPropertyHeader header{};
    PropSheetUiInfo info{};
    // The output is prefilled with 0xEE, so any byte still 0xEE shows the sheet never wrote there.
    std::vector<std::uint8_t> output = std::vector<std::uint8_t>(kDevmodeSize, 0xEE);
    // UserData holds the sheet's PageContext from initialization onwards, and DESTROY sets it back
    // to 0.
    PageContext* context() const { return reinterpret_cast<PageContext*>(info.UserData); }
  };
  // Reason 0 for `printer`, with `input` as the caller's record.
  std::int32_t Create(Sheet& sheet, const char* printer, const void* input,
                      std::uint32_t mode = DM_OUT_BUFFER | DM_IN_BUFFER | DM_IN_PROMPT,
                      bool with_host = true) {
    // The header names the printer and the caller's input record, and it offers kDevmodeSize bytes
    // of output in the mode given.
    sheet.header = {sizeof(DocumentPropertyHeader),
                    0,
                    nullptr,
                    printer,
                    input,
                    sheet.output.data(),
                    kDevmodeSize,
                    mode};
    // info passes the host, its callback (or none, when with_host is false) and the header's
    // address, with the reason set to initialization.
    sheet.info = {sizeof(PropSheetUiInfo),
                  0x100,
                  0,
                  PROPSHEETUI_REASON_INIT,
                  reinterpret_cast<std::intptr_t>(&sheet.host),
                  with_host ? &FakeSheet::Call : nullptr,
                  reinterpret_cast<std::intptr_t>(&sheet.header),
                  0,
                  0};
    return DocumentPropertySheets(&*spooler_, &sheet.info, 0, kTestPages);
  }
  // The same info goes back in on every call, so the UserData set at initialization reaches the
  // later reasons.
  std::int32_t Call(Sheet& sheet, std::uint16_t reason, std::intptr_t param = 0) {
    sheet.info.Reason = reason;
    return DocumentPropertySheets(&*spooler_, &sheet.info, param, kTestPages);
  }
  std::int32_t SetResult(Sheet& sheet, std::intptr_t page, std::intptr_t result) {
    // The page handle and the result travel in a SetResultInfo, whose address is passed as the
    // call's parameter.
    SetResultInfo set{sizeof(SetResultInfo), 0, page, result};
    return Call(sheet, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<std::intptr_t>(&set));
  }
};

TEST_F(PropertySheetTest, PagesFollowThePrintersDataAndPagesNotBuiltAreLeftOut) {
  struct Case {
    std::uint32_t layout, utility;
    std::vector<int> icons;
    bool utility_flag;
  } cases[] = {
      {0, 0, {151}, false},          {1, 0, {151, 355}, false}, {0, 1, {151, 150}, true},
      {2, 1, {151, 355, 150}, true}, {0, 2, {151}, false},  // only 1 means the utility page
  };
  // Each case builds and destroys its own sheet, so the pages added for one case never mix with
  // the next.
  for (const auto& c : cases) {
    ASSERT_TRUE(printer_->SetDword(kPrintLayout, c.layout));
    ASSERT_TRUE(printer_->SetDword(kUtility, c.utility));
    Sheet sheet;
    ASSERT_EQ(Create(sheet, "label", nullptr), 1);
    std::vector<int> icons;
    for (const auto& page : sheet.host.pages) icons.push_back(page.icon);
    EXPECT_EQ(icons, c.icons) << c.layout << " " << c.utility;
    ASSERT_NE(sheet.context(), nullptr);
    // utility_on_document_sheet is true exactly when the utility page was added to this document
    // sheet.
    EXPECT_EQ(sheet.context()->utility_on_document_sheet, c.utility_flag);
    // One handle is kept for each page the host accepted.
    EXPECT_EQ(sheet.context()->page_handles.size(), c.icons.size());
    EXPECT_EQ(Call(sheet, PROPSHEETUI_REASON_DESTROY), 1);
    EXPECT_EQ(sheet.info.UserData, 0);
  }
}

// Two sheets open at once, as printer properties and document properties of two printers can
// be: each page edits its own sheet's settings, and closing one leaves the other whole.
TEST_F(PropertySheetTest, TwoSheetsOpenAtOnceKeepTheirOwnContext) {
  Install("other");
  // Sheet a is given a seven-copy input record, while b is given none and starts from its
  // printer's default of one copy.
  Record seven = default_;
  DevmodeView(seven.data()).set_dmCopies(7);
  Sheet a, b;
  ASSERT_EQ(Create(a, "label", seven.data()), 1);
  ASSERT_EQ(Create(b, "other", nullptr), 1);
  ASSERT_NE(a.context(), b.context());
  // Each probe page holds its own sheet's context, not the other sheet's.
  EXPECT_EQ(&static_cast<ProbePage*>(a.host.pages[0].procedure)->context, a.context());
  EXPECT_EQ(&static_cast<ProbePage*>(b.host.pages[0].procedure)->context, b.context());
  EXPECT_TRUE(a.context()->input_valid);
  EXPECT_FALSE(b.context()->input_valid);
  EXPECT_EQ(DevmodeView(a.context()->devmode.data()).dmCopies(), 7);
  EXPECT_EQ(b.context()->printer_name, "other");

  EXPECT_EQ(Call(a, PROPSHEETUI_REASON_DESTROY), 1);
  // b's context is still its own and whole (the sanitizer build checks the memory).
  EXPECT_EQ(b.context()->printer_name, "other");
  EXPECT_EQ(DevmodeView(b.context()->devmode.data()).dmCopies(), 1);
  // b's own first page handle is accepted, and its result becomes b's Result.
  EXPECT_EQ(SetResult(b, b.context()->page_handles[0], 1), 1);
  EXPECT_EQ(b.info.Result, 1);
  EXPECT_EQ(Call(b, PROPSHEETUI_REASON_DESTROY), 1);
}

TEST_F(PropertySheetTest, SetResultHandsTheSettingsBackOnlyForItsOwnPagesAndIntoRoomEnough) {
  Sheet sheet;
  ASSERT_EQ(Create(sheet, "label", nullptr), 1);
  DevmodeView(sheet.context()->devmode.data()).set_dmCopies(12);  // what the pages edited
  const std::intptr_t page = sheet.context()->page_handles[0];

  // 0x9999 is not a handle of this sheet. The call still returns 1, but Result stays 0 and nothing
  // is copied out.
  EXPECT_EQ(SetResult(sheet, 0x9999, 1), 1);
  EXPECT_EQ(sheet.info.Result, 0) << "not a page of this sheet";
  EXPECT_EQ(sheet.output[0], 0xEE);

  // With only 220 bytes of output, the result is still taken but no record is copied. cbOut is
  // rewritten to kDevmodeSize, the room that is needed.
  sheet.header.cbOut = 220;
  EXPECT_EQ(SetResult(sheet, page, 1), 1);
  EXPECT_EQ(sheet.info.Result, 1);
  EXPECT_EQ(sheet.output[0], 0xEE) << "an output of 220 bytes gets nothing";
  EXPECT_EQ(sheet.header.cbOut, kDevmodeSize);

  // Without DM_OUT_BUFFER in the mode, no record is copied, even though the room is enough.
  sheet.header.fMode = DM_IN_PROMPT;
  EXPECT_EQ(SetResult(sheet, page, 1), 1);
  EXPECT_EQ(sheet.output[0], 0xEE) << "no output asked for";

  // With DM_OUT_BUFFER and kDevmodeSize bytes of room, the twelve-copy record the pages edited is
  // copied out, and Result takes the 2.
  sheet.header.fMode = DM_OUT_BUFFER | DM_IN_PROMPT;
  EXPECT_EQ(SetResult(sheet, page, 2), 1);
  EXPECT_EQ(sheet.info.Result, 2);
  EXPECT_EQ(DevmodeView(sheet.output.data()).dmCopies(), 12);
  EXPECT_EQ(Call(sheet, PROPSHEETUI_REASON_DESTROY), 1);
}

TEST_F(PropertySheetTest, SheetsThatCannotBeBuiltLeaveNothingBehind) {
  {
    Sheet sheet;
    // The printer cannot be opened, so the call returns -1 and no context is left in UserData.
    EXPECT_EQ(Create(sheet, "nosuch", nullptr), -1);
    EXPECT_EQ(sheet.info.UserData, 0);
  }
  {
    Install("no help", false);
    Sheet sheet;
    // A printer without a stored help name also gets -1 and no context.
    EXPECT_EQ(Create(sheet, "no help", nullptr), -1);
    EXPECT_EQ(sheet.info.UserData, 0);
  }
  {
    Sheet sheet;
    // Without a host callback, nothing can be added, so the call returns 0 and keeps no context.
    EXPECT_EQ(Create(sheet, "label", nullptr, DM_OUT_BUFFER, false), 0) << "no host to add to";
    EXPECT_EQ(sheet.info.UserData, 0);
  }
  {
    Sheet sheet;
    PropSheetUiInfo info{
        sizeof(PropSheetUiInfo), 0x100, 0, PROPSHEETUI_REASON_INIT, 0, &FakeSheet::Call, 0, 0, 0};
    // An info whose header address is 0 gets -1.
    EXPECT_EQ(DocumentPropertySheets(&*spooler_, &info, 0, kTestPages), -1) << "no header";
  }
  {
    Sheet sheet;
    sheet.host.refuse = true;
    // The host refusing every page still counts as success (1), but the context holds no page
    // handles.
    EXPECT_EQ(Create(sheet, "label", nullptr), 1);
    EXPECT_TRUE(sheet.context()->page_handles.empty());
    EXPECT_EQ(Call(sheet, PROPSHEETUI_REASON_DESTROY), 1);
  }
  // Without a sheet, the request is answered as settings only.
  DocumentPropertyHeader header{
      sizeof(DocumentPropertyHeader), 0, &*printer_, "label", nullptr, nullptr, 0, 0};
  // With no info, the header is passed as the parameter, and the call answers with 1384 rather
  // than a sheet's 1 or -1.
  EXPECT_EQ(DocumentPropertySheets(&*spooler_, nullptr, reinterpret_cast<std::intptr_t>(&header),
                                   kTestPages),
            1384);
}

const SheetPageEntry kDeviceTestPages[] = {
    {nullptr, 4689, 150, PageCondition::kAlways, MakeProbe},
};

// The utility page's jobs open their settings with the printer's default record: our own record
// as stored, anything else replaced by the driver's defaults.
TEST_F(PropertySheetTest, DeviceSheetTakesOurStoredRecordAndReplacesAnyOther) {
  Record many_copies = default_;
  // A record of this driver is taken as stored, even with 5000 copies.
  DevmodeView(many_copies.data()).set_dmCopies(5000);  // ours, taken without validation
  // A record of another driver is replaced by the defaults, which have one copy, just as when the
  // printer has no record at all.
  const Record foreign = testing::ForeignRecord(default_);
  struct Case {
    const char* what;
    const Record* stored;  // null: the printer has none
    std::int16_t copies;
  } cases[] = {
      {"our record", &many_copies, 5000},
      {"another driver's record", &foreign, 1},
      {"no record", nullptr, 1},
  };
  for (const auto& c : cases) {
    // Each case installs its own printer, named after the case, so the stored records never meet.
    auto printer = Install(std::string("device ") + c.what);
    if (c.stored) {
      ASSERT_TRUE(printer.SetDefaultDevmode(std::span<const std::uint8_t>(*c.stored)));
    }
    FakeSheet host;
    const std::string name = printer.name();
    // The device header names only the printer. Unlike the document header, it carries no input or
    // output record.
    DevicePropertyHeader header{sizeof(DevicePropertyHeader), 0, nullptr, name.c_str()};
    PropSheetUiInfo info{sizeof(PropSheetUiInfo),
                         0x100,
                         0,
                         PROPSHEETUI_REASON_INIT,
                         reinterpret_cast<std::intptr_t>(&host),
                         &FakeSheet::Call,
                         reinterpret_cast<std::intptr_t>(&header),
                         0,
                         0};
    ASSERT_EQ(DevicePropertySheets(&*spooler_, &info, 0, kDeviceTestPages), 1) << c.what;
    auto* context = reinterpret_cast<PageContext*>(info.UserData);
    ASSERT_NE(context, nullptr);
    // In every case the context's record is a driver record, whatever the printer had stored.
    EXPECT_TRUE(settings::IsDriverDevmode(context->devmode)) << c.what;
    EXPECT_EQ(DevmodeView(context->devmode.data()).dmCopies(), c.copies) << c.what;
    // The utility page on a device sheet does not set utility_on_document_sheet.
    EXPECT_FALSE(context->utility_on_document_sheet);
    ASSERT_EQ(host.pages.size(), 1u);
    EXPECT_EQ(host.pages[0].icon, 150);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DevicePropertySheets(&*spooler_, &info, 0, kDeviceTestPages), 1);
    EXPECT_EQ(info.UserData, 0);
  }
  // Device sheets return -1 without an info, whereas document sheets answer a bare header with
  // 1384.
  EXPECT_EQ(DevicePropertySheets(&*spooler_, nullptr, 0, kDeviceTestPages), -1);
}

}  // namespace
}  // namespace vtx52::ui
