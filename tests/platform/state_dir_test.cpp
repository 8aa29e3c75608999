// Opening a state directory: only one that no other user can change, never an empty store, and
// never one picked from the folder a program happens to start in.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

namespace fs = std::filesystem;

// Checks how Spooler::Open treats a state directory under a fresh temporary root. It refuses a
// folder or database that its group, others or another user can write or own, and it refuses a
// damaged database while leaving the file in place. It adds columns missing from older databases,
// and it makes a new store private whatever the umask. Several threads can open a new store at
// once, and with no state variable set nothing is made in the current folder. Every test opens
// through Open(), which points state_dir at root_/state, and TearDown removes the whole root, so a
// test that chmods or damages the store leaves nothing behind.
class StoreSafetyTest : public ::testing::Test {
 protected:
  // An empty path means mkdtemp failed; the assert stops the test before anything could be created
  // under an empty root.
  void SetUp() override {
    root_ = testing::MakeTempDir();
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { fs::remove_all(root_); }
  // Each call opens a new Spooler on the same folder, so tests reopen freely and see only what
  // earlier opens stored on disk.
  std::optional<Spooler> Open(ErrorInfo* error = nullptr) const {
    SpoolerOptions options;
    options.state_dir = state();
    return Spooler::Open(options, error);
  }
  fs::path state() const { return root_ / "state"; }
  fs::path db() const { return state() / "spooler.db"; }
  fs::path root_;
};

// lstat reports a symlink's own mode rather than its target's. The mask keeps permission, setuid,
// setgid and sticky bits. A failed stat gives 0, which never equals the 0600 or 0700 expected
// below.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(StoreSafetyTest, RefusesAStoreOthersCanChangeAndSaysHowToMendIt) {
  struct Case {
    const char* what;
    mode_t dir_mode;
    mode_t db_mode;
    const char* says;
  } cases[] = {
      {"folder open to all", 0777, 0600, "chmod go-w"},
      {"folder open to all, sticky", 01777, 0600, "chmod go-w"},
      {"folder open to its group", 0770, 0600, "written by its group"},
      {"database open to all", 0700, 0666, "chmod go-w"},
      {"database open to its group", 0700, 0660, "written by its group"},
  };
  for (const auto& c : cases) {
    // Removing the folder makes each case start with no store, so Open creates it anew.
    fs::remove_all(state());
    // The three separate opens show that the driver and printer persist across opens, which the
    // mended store must still hold at the end.
    ASSERT_TRUE(Open()) << c.what;  // a good store with a printer in it
    ASSERT_TRUE(Open()->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
    ASSERT_TRUE(Open()->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
    ASSERT_EQ(::chmod(db().c_str(), c.db_mode), 0);
    // Either the folder or the database is loosened in each case: 0777 and 01777 open the folder
    // to all, 0770 to its group, 0666 and 0660 do the same to the database.
    ASSERT_EQ(::chmod(state().c_str(), c.dir_mode), 0);
    ErrorInfo error;
    EXPECT_FALSE(Open(&error)) << c.what;
    EXPECT_EQ(error.code, Error::kAccessDenied) << c.what;
    // The message must name the remedy: "chmod go-w" for world-writable cases, "written by its
    // group" for group-writable ones.
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.what << ": " << error.message;
    // Mended as the message says, the store is used again with nothing lost.
    ASSERT_EQ(::chmod(db().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(state().c_str(), 0700), 0);
    auto mended = Open();
    ASSERT_TRUE(mended) << c.what;
    // One printer after the refusal shows that refusing an open changed nothing in the store.
    EXPECT_EQ(mended->EnumPrinters().size(), 1u) << c.what;
  }
}

// A store made before drivers named a language monitor opens with the column added, empty.
TEST_F(StoreSafetyTest, OlderStoreGetsTheLanguageMonitorColumn) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Open()->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
  ASSERT_TRUE(Open()->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  sqlite3* raw = nullptr;
  // The raw handle drops a column to make the database look like one from before that column
  // existed.
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  const int dropped =
      sqlite3_exec(raw, "ALTER TABLE drivers DROP COLUMN monitor_name", nullptr, nullptr, nullptr);
  // Closing before the assert keeps the handle from being left open if the statement failed.
  sqlite3_close(raw);
  ASSERT_EQ(dropped, SQLITE_OK);
  const auto spooler = Open();
  ASSERT_TRUE(spooler);
  const auto printer = spooler->OpenPrinter("label", Access::kUse);
  ASSERT_TRUE(printer);
  const auto driver = printer->GetDriver();
  ASSERT_TRUE(driver) << printer->last_error().message;
  // The added column reads as an empty string for rows that existed before it.
  EXPECT_EQ(driver->monitor_name, "");
}

// A store made before jobs carried a status text opens with the column added, its jobs without
// one, and the text can then be set.
TEST_F(StoreSafetyTest, OlderStoreGetsTheJobStatusTextColumn) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Open()->AddDriver({"Brightlane BLX-7700C", "/opt/vtx52/libvtx52gi.so", ""}));
  ASSERT_TRUE(Open()->AddPrinter("label", "null:", "Brightlane BLX-7700C"));
  std::uint32_t id = 0;
  {
    // The inner block destroys the printer handle before the database is edited directly below.
    auto printer = Open()->OpenPrinter("label", Access::kUse);
    ASSERT_TRUE(printer);
    // StartDoc gives 0 on failure, so a nonzero id means the job row exists.
    id = printer->StartDoc({"doc", "RAW", std::nullopt});
    ASSERT_NE(id, 0u) << printer->last_error().message;
    ASSERT_TRUE(printer->EndDoc()) << printer->last_error().message;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  const int dropped =
      sqlite3_exec(raw, "ALTER TABLE jobs DROP COLUMN status_text", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  ASSERT_EQ(dropped, SQLITE_OK);
  const auto spooler = Open();
  ASSERT_TRUE(spooler);
  auto printer = spooler->OpenPrinter("label", Access::kUse);
  ASSERT_TRUE(printer);
  const auto job = printer->GetJob(id);
  ASSERT_TRUE(job) << printer->last_error().message;
  EXPECT_EQ(job->document_name, "doc");
  // An old job has no status text at all (an empty optional), not an empty string.
  EXPECT_FALSE(job->status_text);
  ASSERT_TRUE(printer->SetJobStatusText(id, "out of labels")) << printer->last_error().message;
  EXPECT_EQ(printer->GetJob(id)->status_text, "out of labels");
}

TEST_F(StoreSafetyTest, RefusesAStoreOfAnotherUser) {
  // Giving a path to another uid needs chown rights, so the test runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  // Any uid other than root's serves, since the store is created by root here.
  const uid_t other = 4242;
  struct Case {
    fs::path path;
    const char* says;
  } cases[] = {{state(), "belongs to another user"}, {db(), "belongs to another user"}};
  for (const auto& c : cases) {
    fs::remove_all(state());
    ASSERT_TRUE(Open());
    ASSERT_EQ(::chown(c.path.c_str(), other, other), 0);
    ErrorInfo error;
    EXPECT_FALSE(Open(&error)) << c.path;
    EXPECT_EQ(error.code, Error::kAccessDenied);
    EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
  }
}

TEST_F(StoreSafetyTest, NewDatabaseIsPrivateWhateverTheUmask) {
  // With umask 0, new files get exactly the mode they are created with, so the modes below must
  // come from the spooler itself. The old mask is restored before asserting so a failure cannot
  // leave the process at 0.
  const mode_t saved = ::umask(0);
  const bool opened = Open().has_value();
  ::umask(saved);
  ASSERT_TRUE(opened);
  EXPECT_EQ(Mode(db()), 0600);
  EXPECT_EQ(Mode(state()), 0700);
  // The spool subfolder is made private too.
  EXPECT_EQ(Mode(state() / "spool"), 0700);
}

TEST_F(StoreSafetyTest, DamagedDatabaseIsRefusedAndKept) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a database", std::string(8192, 'x')},
  };
  for (const auto& c : cases) {
    fs::remove_all(state());
    ASSERT_TRUE(Open());
    // Truncating overwrites the good database that Open just created.
    std::ofstream(db(), std::ios::binary | std::ios::trunc) << c.bytes;
    ErrorInfo error;
    EXPECT_FALSE(Open(&error)) << c.what;
    EXPECT_EQ(error.code, Error::kDamaged) << c.what << ": " << error.message;
    EXPECT_NE(error.message.find("spooler.db"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("backup"), std::string::npos) << error.message;
    // An unchanged size shows the damaged file was neither replaced nor recreated.
    EXPECT_EQ(fs::file_size(db()), c.bytes.size()) << "the damaged store must stay for rescue";
  }
}

// A new store is never seen half made, so processes that open it at once all succeed.
TEST_F(StoreSafetyTest, ManyOpeningANewStoreAtOnceAllSucceed) {
  // Eight threads race to create the same store that does not yet exist.
  constexpr int kOpeners = 8;
  std::vector<ErrorInfo> errors(kOpeners);
  std::vector<std::thread> threads;
  for (int i = 0; i < kOpeners; ++i)
    threads.emplace_back([this, &errors, i] {
      // Each thread writes only its own slot, so no lock is needed. A success resets the slot so
      // its code reads kNone.
      if (Open(&errors[i])) errors[i] = {};
    });
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e.code, Error::kNone) << e.message;
  std::size_t leftovers = 0;
  for (const auto& entry : fs::directory_iterator(state()))
    leftovers += entry.path().filename().string().starts_with("spooler.db.new");
  EXPECT_EQ(leftovers, 0u);
}

TEST_F(StoreSafetyTest, NoHomeNamesTheVariableToSet) {
  // With all three unset, no state folder can be derived from the environment.
  const char* names[] = {"VTX52_STATE_DIR", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(n);
  }
  // Recording whether "var" existed beforehand keeps a leftover folder from failing or passing the
  // check wrongly.
  const bool had_var = fs::exists("var");
  ErrorInfo error;
  const bool opened = Spooler::Open(SpoolerOptions{}, &error).has_value();
  // Only variables that had a value are set again; those that were unset stay unset.
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
  EXPECT_FALSE(opened);
  EXPECT_NE(error.message.find("VTX52_STATE_DIR"), std::string::npos) << error.message;
  EXPECT_EQ(fs::exists("var"), had_var) << "nothing may be made in the current folder";
}

}  // namespace
}  // namespace vtx52::platform
