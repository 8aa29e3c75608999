// End to end: which printer vtx52 print takes when none is named, the job id it prints, and the
// jobs vtx52 jobs lists and vtx52 cancel takes away.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "run_program.h"
#include "test_files.h"

namespace vtx52::e2e {
namespace {

namespace fs = std::filesystem;

class JobsE2e : public ::testing::Test {
 protected:
  // Each test starts from a fresh temp directory with two printers, office and shop, and no
  // default, so a print without -p fails until a default is chosen. Each printer's port is a
  // file:<name>.prn inside dir. The label picture is written before any test prints.
  void SetUp() override {
    dir = MakeTempDir("vtx52-jobs");
    ASSERT_FALSE(dir.empty());
    for (const char* name : {"office", "shop"}) {
      const auto added = Run({"vtx52", "printer", "add", name, "--port",
                              "file:" + (dir / (std::string(name) + ".prn")).string()});
      ASSERT_EQ(added.exit_code, 0) << added.err;
    }
    ASSERT_TRUE(WriteGreyPng(Label(), 40, 20, 0x40));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Label() const { return dir / "label.png"; }
  // env is taken by value, so the blanks added here never reach the caller's vector. For example,
  // {"PRINTER=office"} gets only "VTX52_PRINTER=" appended, and the test's own setting stays
  // first.
  RunResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // Variables of the user running the tests must not choose for the test (the first of two
    // settings of a variable is the one a program sees).
    for (const char* blank : {"PRINTER=", "VTX52_PRINTER="})
      if (std::none_of(env.begin(), env.end(),
                       [blank](const std::string& e) { return e.starts_with(blank); }))
        env.push_back(blank);
    return RunProgram(dir, std::move(args), env);
  }
  // Prints the label; the printer that took it (from the job id vtx52 print shows) or "".
  std::string PrintedOn(std::vector<std::string> extra, std::vector<std::string> env = {}) {
    // -q and resolution=600 are fixed; extra options go before the file, which stays last.
    std::vector<std::string> args = {"vtx52", "print", "-q", "-o", "resolution=600"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(Label().string());
    const auto r = Run(args, env);
    std::smatch m;
    // The regex captures the printer name before the dash: "request id is shop-12 (label.png)"
    // gives m[1] = "shop".
    static const std::regex kId("request id is ([a-z]+)-([0-9]+) \\(label.png\\)");
    // A failure returns the exit code and stderr, so EXPECT_EQ prints the reason. Such a string
    // starts with "exit " and cannot match a printer name.
    if (r.exit_code != 0 || !std::regex_search(r.out, m, kId))
      return "exit " + std::to_string(r.exit_code) + ": " + r.err;
    return m[1];
  }

  fs::path dir;
};

TEST_F(JobsE2e, ThePrinterIsChosenInTheOrderOfLp) {
  // Two printers and no default: the user must choose.
  const auto none = Run({"vtx52", "print", "-q", Label().string()});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.err.find("vtx52 printer default"), std::string::npos) << none.err;

  ASSERT_EQ(Run({"vtx52", "printer", "default", "shop"}).exit_code, 0);
  // VTX52_PRINTER wins over PRINTER, and -p wins over both. The default applies only when neither
  // variable is set, which Run ensures by blanking them.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* printer;
  } kCases[] = {
      {{}, {}, "shop"},
      {{}, {"PRINTER=office"}, "office"},
      {{}, {"PRINTER=shop", "VTX52_PRINTER=office"}, "office"},
      {{"-p", "shop"}, {"PRINTER=office", "VTX52_PRINTER=office"}, "shop"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PrintedOn(c.args, c.env), c.printer) << testing::PrintToString(c.env);

  // A variable naming no printer is an error that says where the name came from.
  const auto gone = Run({"vtx52", "print", "-q", Label().string()}, {"PRINTER=nowhere"});
  // An unknown printer gives exit code 3, while a missing choice gave 2.
  EXPECT_EQ(gone.exit_code, 3);
  EXPECT_NE(gone.err.find("'nowhere' (named by $PRINTER) does not exist"), std::string::npos)
      << gone.err;

  // Removing the default leaves the only printer.
  ASSERT_EQ(Run({"vtx52", "printer", "remove", "shop"}).exit_code, 0);
  // With shop removed, office is taken as the only printer even though no default names it.
  EXPECT_EQ(PrintedOn({}), "office");
  const auto shown = Run({"vtx52", "printer", "default"});
  EXPECT_EQ(shown.out, "office (the only printer)\n");
}

TEST_F(JobsE2e, JobsAreListedAndCancelled) {
  // Nothing listens on port 1 of the loopback: the job is kept, stopped, for a retry.
  ASSERT_EQ(Run({"vtx52", "printer", "add", "dead", "--port", "socket://127.0.0.1:1"}).exit_code,
            0);
  // Printing to office first leaves a printed job, which the --all listing and the office-<n>
  // cancel case below rely on.
  ASSERT_EQ(PrintedOn({"-p", "office"}), "office");
  const auto failed = Run({"vtx52", "print", "-q", "-p", "dead", Label().string()});
  // Exit code 1 means the send failed, yet the job was still given an id and kept.
  EXPECT_EQ(failed.exit_code, 1);
  std::smatch m;
  const std::regex kId("request id is dead-([0-9]+)");
  ASSERT_TRUE(std::regex_search(failed.out, m, kId)) << failed.out << failed.err;
  // The number in m[1] is reused below as office-<n>, showing that a job number under another
  // printer's name is not found.
  const std::string job = "dead-" + m[1].str();

  const auto waiting = Run({"vtx52", "jobs"});
  ASSERT_EQ(waiting.exit_code, 0) << waiting.err;
  EXPECT_NE(waiting.out.find("JOB"), std::string::npos);
  // The line shows the job, the state "stopped", a lowercase column, a size with unit, the date
  // and time, and the file name.
  EXPECT_TRUE(
      std::regex_search(waiting.out, std::regex(job + " +stopped +[a-z0-9]+ +[0-9.]+ [kM]?B "
                                                      "+[0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                      "[0-9]{2}:[0-9]{2} +label.png")))
      << waiting.out;
  // Without --all, only waiting or printing jobs are listed, so the finished office job is absent.
  EXPECT_EQ(waiting.out.find("office-"), std::string::npos) << "a printed job is not waiting";
  const auto all = Run({"vtx52", "jobs", "--all", "office"});
  EXPECT_NE(all.out.find("printed"), std::string::npos) << all.out;
  // Naming a printer limits the list to that printer's jobs.
  EXPECT_EQ(all.out.find("dead-"), std::string::npos) << all.out;

  // The cases run in order and share state: the second cancel of the same job finds it already
  // cancelled and gives exit code 1.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  } kCases[] = {
      {{"vtx52", "cancel", job}, 0, "Cancelled job dead-"},
      {{"vtx52", "cancel", job}, 1, "is already cancelled"},
      {{"vtx52", "cancel", "office-" + m[1].str()}, 3, "there is no job office-"},
      {{"vtx52", "cancel", "9999"}, 3, "there is no job 9999"},
      {{"vtx52", "cancel", "x7"}, 2, "'x7' is not a job"},
      {{"vtx52", "cancel"}, 2, "name the jobs to cancel"},
      {{"vtx52", "cancel", "-a", "nowhere"}, 3, "printer 'nowhere' does not exist"},
      {{"vtx52", "jobs", "nowhere"}, 3, "printer 'nowhere' does not exist"},
  };
  for (const auto& c : kCases) {
    const auto r = Run(c.args);
    // args.back() names the case; for a bare "vtx52 cancel" it is "cancel".
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.back() << ": " << r.err;
    // The message may come on either stream, so both are searched.
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  EXPECT_NE(Run({"vtx52", "jobs", "dead"}).out.find("No jobs waiting or printing"),
            std::string::npos);
}

TEST_F(JobsE2e, CancelAllTakesEveryWaitingJobOfThePrinter) {
  ASSERT_EQ(Run({"vtx52", "printer", "add", "dead", "--port", "socket://127.0.0.1:1"}).exit_code,
            0);
  // Both prints fail to connect, leaving two stopped jobs on dead.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Run({"vtx52", "print", "-q", "-p", "dead", Label().string()}).exit_code, 1);
  const auto r = Run({"vtx52", "cancel", "-a", "dead"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // One line per cancelled job, so two jobs give two newlines.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(Run({"vtx52", "jobs"}).out.find("No jobs waiting or printing"), std::string::npos);
}

TEST_F(JobsE2e, PrinterShowSpeaksInOptionWordsAndKeepsTheRawRecord) {
  ASSERT_EQ(Run({"vtx52", "printer", "default", "office"}).exit_code, 0);
  const auto shown = Run({"vtx52", "printer", "show", "office"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  for (const char* line : {"Printer:       office (the default)", "each job is added to the end",
                           "  paper:           \"", "  media:           \"",
                           "  resolution:", "  cut:", "  cut-between:"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
  // The normal view uses option words; APUI_ keys appear only with --raw.
  EXPECT_EQ(shown.out.find("APUI_"), std::string::npos) << shown.out;
  const auto raw = Run({"vtx52", "printer", "show", "--raw", "office"});
  EXPECT_NE(raw.out.find("APUI_PAPERINFO"), std::string::npos) << raw.out;
}

}  // namespace
}  // namespace vtx52::e2e
