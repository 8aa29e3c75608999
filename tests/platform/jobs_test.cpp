// Jobs: spooling, delivery at the end, discarding abandoned documents, controls from elsewhere.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

// Reads the whole file as bytes; a missing file gives an empty string because the stream fails at
// once.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Views the string's bytes without copying, so the span is valid only while the string's storage
// lives; callers pass literals.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A spooler in a process of its own, stopped in the middle of a job, as a `vtx52 print` that is
// about to be killed.
struct SpoolingProcess {
  pid_t pid = -1;
  std::uint32_t job = 0;  // 0 when it could not start its job
};

// The child opens its own spooler on the same state directory, starts a job, and writes part of
// it. It then sends the job id, or 0 on any failure, and pauses until killed so the job stays
// open. The parent closes its write end first, so a child that dies early yields EOF and job 0
// rather than a blocked read.
SpoolingProcess StartSpoolingProcess(const std::filesystem::path& state_dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    SpoolerOptions options;
    options.state_dir = state_dir;
    auto spooler = Spooler::Open(options);
    auto printer = spooler ? spooler->OpenPrinter("label", Access::kUse) : std::nullopt;
    std::uint32_t id = printer ? printer->StartDoc({"killed", "RAW", std::nullopt}) : 0;
    // A Write that accepts nothing counts as a failure to start.
    if (id && printer->Write(AsBytes("half a job")) == 0) id = 0;
    [[maybe_unused]] auto sent = ::write(fds[1], &id, sizeof id);
    for (;;) ::pause();  // until killed, holding the open job
  }
  ::close(fds[1]);
  SpoolingProcess child{pid, 0};
  if (::read(fds[0], &child.job, sizeof child.job) != sizeof child.job) child.job = 0;
  ::close(fds[0]);
  return child;
}

class JobsTest : public TempState {
 protected:
  std::filesystem::path out() const { return dir_ / "out.prn"; }
  std::string port() const { return "file:" + out().string(); }
  std::filesystem::path spool() const { return dir_ / "state" / "spool"; }
  // Counts every entry in the spool directory, including files that are not spool files.
  std::size_t SpoolFiles() const {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_ / "state" / "spool")) (void)e, ++n;
    return n;
  }
};

TEST_F(JobsTest, EndedJobsAreAppendedToTheFilePort) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  // Each ended job is appended to the file port in order. No spool file remains afterwards, and
  // both jobs stay listed.
  for (std::string_view text : {"first job;", "second job"}) {
    const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
    ASSERT_NE(id, 0u) << p.last_error().message;
    EXPECT_EQ(p.Write(AsBytes(text)), text.size());
    ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
    auto job = p.GetJob(id);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->document_name, "doc");
    EXPECT_EQ(job->size, text.size());
    EXPECT_TRUE(job->status & kJobPrinted);
    EXPECT_FALSE(job->status & (kJobSpooling | kJobPrinting | kJobError));
  }
  EXPECT_EQ(ReadFile(out()), "first job;second job");
  EXPECT_EQ(SpoolFiles(), 0u);
  EXPECT_EQ(p.Jobs().size(), 2u);
}

TEST_F(JobsTest, AbandonedDocumentsAreDiscarded) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  auto id = p.StartDoc({"aborted", "RAW", std::nullopt});
  p.Write(AsBytes("half a job"));
  ASSERT_TRUE(p.Abort());
  EXPECT_TRUE(p.GetJob(id)->status & kJobDeleted);

  // q goes out of scope with its document still open; destroying the handle abandons the job just
  // as Abort does.
  std::uint32_t open_id = 0;
  {
    auto q = spooler_->OpenPrinter("label", Access::kUse);
    open_id = q->StartDoc({"left open", "RAW", std::nullopt});
    q->Write(AsBytes("never ended"));
  }  // closed with the document open
  EXPECT_TRUE(p.GetJob(open_id)->status & kJobDeleted);
  EXPECT_FALSE(std::filesystem::exists(out()));
  EXPECT_EQ(SpoolFiles(), 0u);
}

TEST_F(JobsTest, RefusesWritesOutsideADocument) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  EXPECT_EQ(p.Write(AsBytes("x")), 0u);
  EXPECT_EQ(p.last_error().code, Error::kBadState);
  EXPECT_FALSE(p.EndDoc());
  // "TEXT" is refused but lowercase "raw" is accepted, so datatype matching ignores case for RAW.
  // A second StartDoc while a document is open is refused with kBadState.
  EXPECT_EQ(p.StartDoc({"doc", "TEXT", std::nullopt}), 0u);
  EXPECT_EQ(p.last_error().code, Error::kInvalidArgument);
  ASSERT_NE(p.StartDoc({"doc", "raw", std::nullopt}), 0u);
  EXPECT_EQ(p.StartDoc({"again", "RAW", std::nullopt}), 0u);
  EXPECT_EQ(p.last_error().code, Error::kBadState);
  EXPECT_EQ(p.Write({}), 0u);
}

TEST_F(JobsTest, PartialWritesAcceptAPrefix) {
  AddAndOpen("label", port());
  // This spooler accepts at most 4 bytes per Write, as the loop checks. The loop resends the
  // unaccepted rest, e.g. 10 bytes take writes of 4, 4 and 2.
  auto chunked = OpenAs(Identity::Current(), {}, 4);
  auto p = chunked->OpenPrinter("label", Access::kUse);
  ASSERT_NE(p->StartDoc({"doc", "RAW", std::nullopt}), 0u);
  std::string_view rest = "0123456789";
  while (!rest.empty()) {
    const auto n = p->Write(AsBytes(rest));
    ASSERT_GT(n, 0u);
    EXPECT_LE(n, 4u);
    rest.remove_prefix(n);
  }
  ASSERT_TRUE(p->EndDoc());
  EXPECT_EQ(ReadFile(out()), "0123456789");
}

TEST_F(JobsTest, CancelledJobAcceptsNothingMoreAndIsNotDelivered) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_GT(p.Write(AsBytes("abc")), 0u);
  auto other = spooler_->OpenPrinter("label", Access::kUse);
  // The cancel comes through a second handle; the writer's handle then accepts nothing, and EndDoc
  // fails.
  ASSERT_TRUE(other->SetJob(id, JobControl::kCancel));
  EXPECT_EQ(p.Write(AsBytes("def")), 0u);  // zero accepted: the writer must stop
  EXPECT_FALSE(p.EndDoc());
  EXPECT_TRUE(p.GetJob(id)->status & kJobDeleted);
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(JobsTest, JobSettingsComeFromTheDocumentOrThePrinterDefault) {
  auto p = AddAndOpen("label", "null:");
  const std::vector<std::uint8_t> printer_default(1384, 7), own(1384, 9);
  ASSERT_TRUE(p.SetDefaultDevmode(printer_default));
  const auto a = p.StartDoc({"a", "RAW", std::nullopt});
  ASSERT_TRUE(p.EndDoc());
  // Job b starts with its own settings, but SetJobDevmode replaces them before EndDoc. Job a, with
  // none, takes the printer default.
  const auto b = p.StartDoc({"b", "RAW", own});
  ASSERT_TRUE(p.SetJobDevmode(b, printer_default));
  ASSERT_TRUE(p.EndDoc());
  EXPECT_EQ(p.GetJob(a)->devmode, printer_default);
  EXPECT_EQ(p.GetJob(b)->devmode, printer_default);
  EXPECT_FALSE(p.GetJob(b + 100));
  EXPECT_EQ(p.last_error().code, Error::kNotFound);
}

TEST_F(JobsTest, OtherUsersCannotControlMyJobs) {
  auto p = AddAndOpen("label", "null:", Access::kUse);
  const auto id = p.StartDoc({"mine", "RAW", std::nullopt});
  // A uid 4242 above the current one acts as another user. It can see the job but cannot cancel
  // it, change its settings or set its text, while the owner still finishes it.
  auto stranger = OpenAs(Identity{::getuid() + 4242, {}});
  auto q = stranger->OpenPrinter("label", Access::kUse);
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->GetJob(id));
  EXPECT_FALSE(q->SetJob(id, JobControl::kCancel));
  EXPECT_EQ(q->last_error().code, Error::kAccessDenied);
  EXPECT_FALSE(q->SetJobDevmode(id, std::vector<std::uint8_t>(4)));
  EXPECT_FALSE(q->SetJobStatusText(id, "not yours"));
  EXPECT_EQ(q->last_error().code, Error::kAccessDenied);
  EXPECT_FALSE(p.GetJob(id)->status_text);
  ASSERT_GT(p.Write(AsBytes("x")), 0u);
  EXPECT_TRUE(p.EndDoc());
}

TEST_F(JobsTest, FailedDeliveryKeepsTheJobForARestart) {
  // The file port's directory does not exist yet, so delivery fails with kIo. Once the directory
  // is created, a restart delivers the kept bytes.
  auto p = AddAndOpen("label", "file:" + (dir_ / "missing" / "out.prn").string(), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_GT(p.Write(AsBytes("kept")), 0u);
  EXPECT_FALSE(p.EndDoc());
  EXPECT_EQ(p.last_error().code, Error::kIo);
  EXPECT_TRUE(p.GetJob(id)->status & kJobError);
  std::filesystem::create_directory(dir_ / "missing");
  ASSERT_TRUE(p.SetJob(id, JobControl::kRestart)) << p.last_error().message;
  EXPECT_EQ(ReadFile(dir_ / "missing" / "out.prn"), "kept");
  EXPECT_TRUE(p.GetJob(id)->status & kJobPrinted);
}

// The owner sets and clears a job's status text; one too long is refused and the old one kept.
// A new delivery starts without the text of the try before.
TEST_F(JobsTest, JobStatusTextIsSetClearedAndDroppedOnTheNextDelivery) {
  auto p = AddAndOpen("label", "file:" + (dir_ / "missing" / "out.prn").string(), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(p.GetJob(id)->status_text);
  ASSERT_TRUE(p.SetJobStatusText(id, "label: no labels")) << p.last_error().message;
  EXPECT_EQ(p.GetJob(id)->status_text, "label: no labels");
  // One character over kMaxJobStatusText is refused and the earlier text stays.
  EXPECT_FALSE(p.SetJobStatusText(id, std::string(kMaxJobStatusText + 1, 'x')));
  EXPECT_EQ(p.last_error().code, Error::kInvalidArgument);
  EXPECT_EQ(p.GetJob(id)->status_text, "label: no labels");
  ASSERT_TRUE(p.SetJobStatusText(id, std::nullopt));
  EXPECT_FALSE(p.GetJob(id)->status_text);
  EXPECT_FALSE(p.SetJobStatusText(id + 100, "x"));
  EXPECT_EQ(p.last_error().code, Error::kNotFound);

  // Text set before EndDoc is gone after the failed delivery, because each delivery starts without
  // it.
  ASSERT_TRUE(p.SetJobStatusText(id, "from before"));
  ASSERT_GT(p.Write(AsBytes("kept")), 0u);
  EXPECT_FALSE(p.EndDoc());
  EXPECT_FALSE(p.GetJob(id)->status_text);
}

TEST_F(JobsTest, PausedJobWaitsForResume) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  // A job paused before EndDoc is not delivered when it ends; only the resume writes it out.
  ASSERT_TRUE(p.SetJob(id, JobControl::kPause));
  ASSERT_GT(p.Write(AsBytes("later")), 0u);
  ASSERT_TRUE(p.EndDoc());
  EXPECT_FALSE(std::filesystem::exists(out()));
  ASSERT_TRUE(p.SetJob(id, JobControl::kResume));
  EXPECT_EQ(ReadFile(out()), "later");
}

TEST_F(JobsTest, JobOfAKilledSpoolerIsClearedAtTheNextStart) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  const auto child = StartSpoolingProcess(dir_ / "state");
  ASSERT_GT(child.pid, 0);
  ASSERT_NE(child.job, 0u);

  // While the spooler lives, a start leaves its job alone.
  EXPECT_TRUE(OpenAs(Identity::Current()));
  EXPECT_TRUE(p.GetJob(child.job)->status & kJobSpooling);
  EXPECT_EQ(SpoolFiles(), 1u);

  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
  ASSERT_TRUE(OpenAs(Identity::Current()));
  const auto job = p.GetJob(child.job);
  EXPECT_TRUE(job->status & kJobDeleted);
  EXPECT_FALSE(job->status & kJobSpooling);
  EXPECT_EQ(SpoolFiles(), 0u);
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(JobsTest, StartNeverTouchesAJobBeingSpooledInThisProcess) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  ASSERT_NE(p.StartDoc({"doc", "RAW", std::nullopt}), 0u);
  ASSERT_GT(p.Write(AsBytes("first half, ")), 0u);
  // A start while p's document is open leaves that job intact, so both halves are delivered
  // together.
  ASSERT_TRUE(OpenAs(Identity::Current()));
  ASSERT_GT(p.Write(AsBytes("second half")), 0u);
  ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
  EXPECT_EQ(ReadFile(out()), "first half, second half");
}

// A start that died before its job was stored leaves a spool file no job owns; its number is
// handed out again.
TEST_F(JobsTest, SpoolFilesNoJobOwnsAreRemovedAndTheirNumbersReused) {
  auto p = AddAndOpen("label", port(), Access::kUse);
  // The start removes "1.spl", which no job owns, but keeps "notes.txt", whose name is not that of
  // a spool file. A 1.spl made after the start still lets StartDoc hand out id 1.
  std::ofstream(spool() / "1.spl") << "left behind";
  std::ofstream(spool() / "notes.txt") << "not a spool file";
  ASSERT_TRUE(OpenAs(Identity::Current()));
  EXPECT_FALSE(std::filesystem::exists(spool() / "1.spl"));
  EXPECT_TRUE(std::filesystem::exists(spool() / "notes.txt"));

  std::ofstream(spool() / "1.spl") << "left behind after the start";
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_EQ(id, 1u) << p.last_error().message;
  ASSERT_GT(p.Write(AsBytes("new job")), 0u);
  ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
  EXPECT_EQ(ReadFile(out()), "new job");
}

}  // namespace
}  // namespace vtx52::platform
