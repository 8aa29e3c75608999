// Which printer a job goes to when none is named, the stored default printer, and who may cancel
// a job.
#include "vtx52/platform/printer_choice.h"

#include <grp.h>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

// Each row lists the inputs in the order the test names them: the -p name, $VTX52_PRINTER,
// $PRINTER, the stored default, then the known printers. The first non-empty one of the first four
// wins, and the only printer is chosen when nothing else is set. An empty expected name means no
// choice was made.
TEST(ChoosePrinterTest, FollowsTheOrderOfLp) {
  const std::vector<std::string> two = {"office", "shop"};
  const struct {
    const char* what;
    PrinterChoiceInputs in;
    const char* name;
    const char* source;
  } kCases[] = {
      {"-p wins over all", {"given", "vtx", "env", "office", two}, "given", "-p"},
      {"$VTX52_PRINTER over $PRINTER", {"", "vtx", "env", "office", two}, "vtx", "$VTX52_PRINTER"},
      {"$PRINTER over the default", {"", "", "env", "office", two}, "env", "$PRINTER"},
      {"the default over the only printer",
       {"", "", "", "shop", {"office"}},
       "shop",
       "the default printer"},
      {"the default among several", {"", "", "", "shop", two}, "shop", "the default printer"},
      {"the only printer", {"", "", "", "", {"office"}}, "office", "the only printer"},
      {"several and no default", {"", "", "", "", two}, "", ""},
      {"no printer at all", {"", "", "", "", {}}, "", ""},
  };
  // Rows are checked on their own, with no state carried between them.
  for (const auto& c : kCases) {
    const auto choice = ChoosePrinter(c.in);
    EXPECT_EQ(choice.name, c.name) << c.what;
    EXPECT_EQ(choice.source, c.source) << c.what;
    // An error is reported exactly when no name comes back, so "no printer at all" and "several
    // and no default" must both explain themselves.
    EXPECT_EQ(choice.error.empty(), *c.name != '\0') << c.what << ": " << choice.error;
  }
  // With several printers and no default, the error must point the user at the command that stores
  // a default.
  EXPECT_NE(ChoosePrinter({"", "", "", "", two}).error.find("vtx52 printer default"),
            std::string::npos);
}

class DefaultPrinterTest : public TempState {};

// Printer names ignore case, so "office" picks the printer added as "Office".
TEST_F(DefaultPrinterTest, IsStoredUntilItsPrinterIsRemoved) {
  AddAndOpen("Office");
  AddAndOpen("shop");
  EXPECT_EQ(spooler_->DefaultPrinter(), "");
  ASSERT_TRUE(spooler_->SetDefaultPrinter("office")) << spooler_->last_error().message;
  // The printer's own spelling, also from another spooler of the same store.
  EXPECT_EQ(OpenAs(Identity::Current())->DefaultPrinter(), "Office");
  // The stored name is what callers pass to ChoosePrinter as its default input, and it must match
  // an entry of the printer list.
  EXPECT_EQ(ChoosePrinter({"", "", "", spooler_->DefaultPrinter(), {"Office", "shop"}}).name,
            "Office");

  // An unknown name is refused with kNotFound and leaves the stored default as it was.
  EXPECT_FALSE(spooler_->SetDefaultPrinter("nowhere"));
  EXPECT_EQ(spooler_->last_error().code, Error::kNotFound);
  EXPECT_EQ(spooler_->DefaultPrinter(), "Office");

  // A uid 4242 above the test user's, with no groups, is neither the owner of the store nor in any
  // admin group.
  auto stranger = OpenAs(Identity{::getuid() + 4242, {}});
  EXPECT_FALSE(stranger->SetDefaultPrinter("shop"));
  EXPECT_EQ(stranger->last_error().code, Error::kAccessDenied);
  EXPECT_EQ(spooler_->DefaultPrinter(), "Office");

  // A printer added again under the removed default's name is not the default by chance.
  ASSERT_TRUE(spooler_->DeletePrinter("OFFICE"));
  // Deleting the printer, named here in a different case, clears the default together with it.
  EXPECT_EQ(spooler_->DefaultPrinter(), "");
  AddAndOpen("office");
  EXPECT_EQ(spooler_->DefaultPrinter(), "");

  // Setting an empty name clears the default, even straight after it was set.
  ASSERT_TRUE(spooler_->SetDefaultPrinter("shop"));
  ASSERT_TRUE(spooler_->SetDefaultPrinter(""));
  EXPECT_EQ(spooler_->DefaultPrinter(), "");
}

class CancelTest : public TempState {};

// Each row submits a fresh job as the owner, so a cancel in one row cannot affect the next.
TEST_F(CancelTest, OnlyTheOwnerOrAnAdministratorMayCancel) {
  // The state directory belongs to the user running the tests, who is therefore an
  // administrator; the job is made by another user so that its owner can be told apart.
  const uid_t owner = ::getuid() + 4242;
  // The tests' own group is used as the admin group, and its name is passed when each spooler is
  // opened.
  const gid_t admins = ::getgid();
  const std::string admin_group = ::getgrgid(admins) ? ::getgrgid(admins)->gr_name : "";
  ASSERT_FALSE(admin_group.empty());
  AddAndOpen("label", "null:");
  const struct {
    const char* who;
    Identity identity;
    bool may;
  } kCases[] = {
      {"the owner", Identity{owner, {}}, true},
      {"another user", Identity{owner + 1, {}}, false},
      {"a member of the admin group", Identity{owner + 2, {admins}}, true},
      {"the owner of the store", Identity::Current(), true},
  };
  for (const auto& c : kCases) {
    auto as_owner = OpenAs(Identity{owner, {}}, admin_group);
    auto mine = as_owner->OpenPrinter("label", Access::kUse);
    ASSERT_TRUE(mine);
    const auto id = mine->StartDoc({"doc", "RAW", std::nullopt});
    ASSERT_NE(id, 0u) << mine->last_error().message;
    // The job is paused before EndDoc so it stays in the queue on the null: port, where another
    // identity can still find it and try to cancel it.
    ASSERT_TRUE(mine->SetJob(id, JobControl::kPause));
    ASSERT_GT(mine->Write(std::vector<std::uint8_t>{1, 2, 3}), 0u);
    ASSERT_TRUE(mine->EndDoc());  // held, so it waits

    // FindJob looks the job up by id alone; the printer handle is then opened from the name the
    // job reports.
    auto as = OpenAs(c.identity, admin_group);
    const auto job = as->FindJob(id);
    ASSERT_TRUE(job) << c.who;
    EXPECT_EQ(job->owner, owner);
    EXPECT_EQ(job->printer_name, "label");
    EXPECT_FALSE(job->submitted.empty());
    auto printer = as->OpenPrinter(job->printer_name, Access::kUse);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->SetJob(id, JobControl::kCancel), c.may) << c.who;
    if (!c.may) {
      EXPECT_EQ(printer->last_error().code, Error::kAccessDenied) << c.who;
    }
    // A cancel that is allowed marks the job kJobDeleted. A refused one leaves that bit clear, and
    // the job stays findable.
    EXPECT_EQ((as->FindJob(id)->status & kJobDeleted) != 0, c.may) << c.who;
  }
  // An id that was never issued gives kNotFound from the spooler, not from a printer.
  EXPECT_FALSE(spooler_->FindJob(9999));
  EXPECT_EQ(spooler_->last_error().code, Error::kNotFound);
}

}  // namespace
}  // namespace vtx52::platform
