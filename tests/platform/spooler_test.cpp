// Printers, drivers and the decision who may administer them.
#include <grp.h>
#include <unistd.h>

#include <fstream>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

// The uid is 4242 above the test user's, so it never owns the state directory. Groups are given
// only when a test wants admin-group membership.
Identity Stranger(std::vector<gid_t> groups = {}) {
  return Identity{::getuid() + 4242, std::move(groups)};
}

// Returns an empty string when the gid has no group entry.
std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g ? g->gr_name : std::string();
}

class SpoolerTest : public TempState {};

// The list comes back with "bench" first although it was added second. EnumPorts gives one port
// for each printer.
TEST_F(SpoolerTest, OwnerAddsListsAndRemovesPrinters) {
  ASSERT_TRUE(spooler_->AddPrinter("label", "file:/dev/null", "Brightlane BLX-7700C"));
  ASSERT_TRUE(spooler_->AddPrinter("bench", "null:", "Brightlane BLX-7700C"));
  auto printers = spooler_->EnumPrinters();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].printer_name, "bench");
  EXPECT_EQ(printers[1].port_name, "file:/dev/null");
  EXPECT_EQ(printers[1].driver_name, "Brightlane BLX-7700C");
  EXPECT_TRUE(printers[1].server_name.empty());
  EXPECT_FALSE(printers[1].devmode);
  EXPECT_EQ(spooler_->EnumPorts().size(), 2u);

  // Names ignore case; after the delete only the null: port is still listed.
  ASSERT_TRUE(spooler_->DeletePrinter("LABEL"));  // names ignore case
  EXPECT_EQ(spooler_->EnumPrinters().size(), 1u);
  EXPECT_EQ(spooler_->EnumPorts(), std::vector<std::string>{"null:"});
  EXPECT_FALSE(spooler_->DeletePrinter("label"));
  EXPECT_EQ(spooler_->last_error().code, Error::kNotFound);
}

TEST_F(SpoolerTest, RefusesBadPrintersWithTheReason) {
  struct Case {
    const char* name;
    const char* port;
    const char* driver;
    Error error;
  } cases[] = {
      {"", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"a,b", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"a\\b", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      // A printer's files are named after it: names that would leave their folder.
      {"a/b", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"..", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {".", "null:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"ok", "lpt1:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"ok", "file:relative", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"ok", "socket://host:", "Brightlane BLX-7700C", Error::kInvalidArgument},
      {"ok", "null:", "Other Driver", Error::kNotFound},
  };
  // Every refusal must set both a code and a non-empty message.
  for (const auto& c : cases) {
    EXPECT_FALSE(spooler_->AddPrinter(c.name, c.port, c.driver)) << c.name << " " << c.port;
    EXPECT_EQ(spooler_->last_error().code, c.error) << c.name << " " << c.port;
    EXPECT_FALSE(spooler_->last_error().message.empty());
  }
  // A name that differs only in case is kAlreadyExists, and the first printer stays the only one.
  ASSERT_TRUE(spooler_->AddPrinter("ok", "null:", "Brightlane BLX-7700C"));
  EXPECT_FALSE(spooler_->AddPrinter("OK", "null:", "Brightlane BLX-7700C"));
  EXPECT_EQ(spooler_->last_error().code, Error::kAlreadyExists);
  EXPECT_TRUE(spooler_->EnumPrinters().size() == 1);
}

// Quotes and semicolons are kept verbatim in the stored name and in the listed one.
TEST_F(SpoolerTest, NameWithSqlInItIsJustAName) {
  const std::string name = "x'); DROP TABLE printers; --";
  ASSERT_TRUE(spooler_->AddPrinter(name, "null:", "Brightlane BLX-7700C"));
  ASSERT_EQ(spooler_->EnumPrinters().size(), 1u);
  EXPECT_EQ(spooler_->EnumPrinters()[0].printer_name, name);
}

TEST_F(SpoolerTest, UnknownPrinterIsNotFound) {
  EXPECT_FALSE(spooler_->OpenPrinter("nobody", Access::kUse));
  EXPECT_EQ(spooler_->last_error().code, Error::kNotFound);
}

// A stranger may open printers for use, but every administrative call is refused and the store
// keeps its one printer.
TEST_F(SpoolerTest, OnlyAdministratorsOpenForAdministration) {
  ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  auto other = OpenAs(Stranger());
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->CanAdminister());
  EXPECT_TRUE(other->OpenPrinter("label", Access::kUse));
  EXPECT_FALSE(other->OpenPrinter("label", Access::kAdminister));
  EXPECT_EQ(other->last_error().code, Error::kAccessDenied);
  EXPECT_FALSE(other->AddPrinter("mine", "null:", "Brightlane BLX-7700C"));
  EXPECT_EQ(other->last_error().code, Error::kAccessDenied);
  EXPECT_FALSE(other->DeletePrinter("label"));
  EXPECT_FALSE(other->SetAdminGroup(GroupName(::getgid())));
  EXPECT_EQ(spooler_->EnumPrinters().size(), 1u);
}

// Admin-group membership counts whether the group is named in the options at open or is stored by
// the owner.
TEST_F(SpoolerTest, MembersOfTheAdminGroupMayAdminister) {
  ASSERT_TRUE(spooler_->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  const gid_t gid = ::getgid();
  const std::string group = GroupName(gid);
  ASSERT_FALSE(group.empty());

  // Named by the caller's options.
  auto member = OpenAs(Stranger({gid}), group);
  ASSERT_TRUE(member);
  EXPECT_TRUE(member->OpenPrinter("label", Access::kAdminister));
  // Being in a different group, gid + 1, gives no rights.
  auto outsider = OpenAs(Stranger({gid + 1}), group);
  EXPECT_FALSE(outsider->OpenPrinter("label", Access::kAdminister));

  // Stored in the database by the owner.
  auto stored = OpenAs(Stranger({gid}));
  // This spooler was opened before the group was stored, yet it sees the change made through the
  // owner's spooler.
  EXPECT_FALSE(stored->OpenPrinter("label", Access::kAdminister));
  ASSERT_TRUE(spooler_->SetAdminGroup(group));
  EXPECT_TRUE(stored->OpenPrinter("label", Access::kAdminister));
  // A group name with no system entry is refused with kInvalidArgument.
  EXPECT_FALSE(spooler_->SetAdminGroup("no-such-group-vtx52"));
  EXPECT_EQ(spooler_->last_error().code, Error::kInvalidArgument);
}

// Precedence: VTX52_STATE_DIR as given, then $XDG_DATA_HOME/vtx52, then $HOME/.local/share/vtx52.
// Empty or relative values are skipped, and with nothing usable the result is an empty path.
TEST(StateDirTest, EnvironmentChoosesTheDefault) {
  struct Case {
    const char* state;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/s", "/x", "/h", "/s"},
      {nullptr, "/x", "/h", "/x/vtx52"},
      {nullptr, nullptr, "/h", "/h/.local/share/vtx52"},
      {"", "", "/h", "/h/.local/share/vtx52"},
      // Relative values would put the store wherever a program starts: they are ignored.
      {nullptr, "x", "/h", "/h/.local/share/vtx52"},
      {nullptr, nullptr, "h", ""},
      {nullptr, nullptr, nullptr, ""},
      {"", "", "", ""},
  };
  // The three variables are saved first and restored at the end, so later tests see the
  // environment they started with.
  const char* names[] = {"VTX52_STATE_DIR", "XDG_DATA_HOME", "HOME"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const auto& c : cases) {
    const char* values[] = {c.state, c.xdg, c.home};
    // A null value unsets the variable while an empty string sets it empty; the table checks both.
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        ::setenv(names[i], values[i], 1);
      else
        ::unsetenv(names[i]);
    }
    EXPECT_EQ(DefaultStateDir(), std::filesystem::path(c.expected));
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      ::setenv(names[i], saved[i].c_str(), 1);
    else
      ::unsetenv(names[i]);
  }
}

// Both missing levels a and b are created. Masking with perms::all keeps only the permission bits,
// which must be the owner's alone (0700).
TEST(StateDirTest, NewStateDirectoryIsPrivate) {
  const auto root = testing::MakeTempDir();
  SpoolerOptions options;
  options.state_dir = root / "a" / "b";
  ASSERT_TRUE(Spooler::Open(options));
  EXPECT_EQ(std::filesystem::status(options.state_dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::filesystem::remove_all(root);
}

// A regular file where the directory should be makes Open fail, and the message says why.
TEST(StateDirTest, AFileInTheWayIsReported) {
  const auto root = testing::MakeTempDir();
  std::ofstream(root / "state") << "not a directory";
  SpoolerOptions options;
  options.state_dir = root / "state";
  ErrorInfo error;
  EXPECT_FALSE(Spooler::Open(options, &error));
  EXPECT_NE(error.message.find("not a directory"), std::string::npos) << error.message;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vtx52::platform
