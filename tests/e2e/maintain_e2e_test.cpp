// End to end: vtx52 maintain on a virtual printer — the operations by their user names and older
// names, the wait for the printer's end with its progress, the printer's answer to a question,
// the nozzle check's picture — and on a printer that cannot be reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "run_program.h"

namespace vtx52::e2e {
namespace {

namespace fs = std::filesystem;

class MaintainE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("vtx52-maintain-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    const auto added = RunProgram(dir, {"vtx52", "printer", "add", "Label", "--virtual"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  static void TearDownTestSuite() {
    RunProgram(dir, {"vtx52", "printer", "remove", "Label"});
    fs::remove_all(dir);
  }
  static RunResult Maintain(const std::string& printer, const std::string& operation) {
    return RunProgram(dir, {"vtx52", "maintain", printer, operation});
  }

  static inline fs::path dir;
};

TEST_F(MaintainE2e, ListNamesEveryOperationInWordsByGroup) {
  const auto r = RunProgram(dir, {"vtx52", "maintain", "--list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* shown :
       {"Cleaning:\n", "Ink:\n", "Paper and cutter:\n", "Printer settings:\n", "Reports:\n",
        "  nozzle-check (test-print-10)", "  head-cleaning (cleaning-1)", "  deep-cleaning",
        "  power-off", "  cut-position (cut-positions)"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  // Every entry says what it does and how long it takes.
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    EXPECT_TRUE(std::regex_search(line, std::regex("^  [a-z][a-z0-9-]+( \\([a-z0-9-]+\\))? +"
                                                   "[A-Z][^;]+; about [0-9]+ s$")))
        << line;
  }
}

TEST_F(MaintainE2e, WaitsForThePrinterToReportTheEnd) {
  // The older name is taken too.
  for (const char* name : {"head-cleaning", "cleaning-1"}) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = Maintain("Label", name);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("head-cleaning: sent to Label"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("head-cleaning: [0-9]+ % done, about [0-9]+ "
                                                    "s left")))
        << r.out;
    EXPECT_NE(r.out.find("head-cleaning: done\n"), std::string::npos) << r.out;
    // The virtual printer cleans for 3 s; the command ended after that, not at the send.
    EXPECT_GE(took, std::chrono::milliseconds(2500));
  }
}

TEST_F(MaintainE2e, AQuestionShowsThePrintersAnswer) {
  const auto r = Maintain("Label", "read-timers");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("read-timers: the printer answers: sleeps after "
                                                  "[0-9]+ min")))
      << r.out;
}

TEST_F(MaintainE2e, TheNozzleCheckGetsAPicture) {
  const auto r = Maintain("Label", "nozzle-check");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The utility job's page (a page setup without raster) prints after the pattern; it must not
  // replace the pattern's picture. Wait until the printer has no job left.
  for (int i = 0; i < 100; ++i) {
    if (RunProgram(dir, {"vtx52", "status", "Label"}).out.find("no job") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const fs::path out = dir / "virtual" / "Label" / "out";
  bool found = false;
  for (const auto& job : fs::directory_iterator(out)) {
    std::ifstream in(job.path() / "page-001.json");
    if (!in) continue;
    const auto record = nlohmann::json::parse(in, nullptr, false);
    if (record.is_discarded() || !record.contains("utility_kind")) continue;
    EXPECT_EQ(record["utility_kind"], 10);
    EXPECT_EQ(record["what"], "nozzle check pattern");
    EXPECT_GT(fs::file_size(job.path() / "page-001.png"), 100u);
    found = true;
  }
  EXPECT_TRUE(found) << "no picture of the nozzle check in " << out << "\n" << r.out << r.err;
}

TEST_F(MaintainE2e, ADeadPortIsNamedWithTheReason) {
  ASSERT_EQ(RunProgram(dir, {"vtx52", "printer", "add", "Dead", "--port", "socket://127.0.0.1:1"})
                .exit_code,
            0);
  const struct {
    const char* operation;
    int exit_code;
    const char* says;
  } kCases[] = {
      {"head-cleaning", 1,
       "vtx52 maintain: head-cleaning could not be sent to printer 'Dead' on "
       "socket://127.0.0.1:1: "},
      {"no-such-thing", 2, "vtx52 maintain: unknown operation 'no-such-thing'"},
  };
  for (const auto& c : kCases) {
    const auto r = Maintain("Dead", c.operation);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
  }
  EXPECT_NE(Maintain("Dead", "head-cleaning").err.find("cannot connect to 127.0.0.1:1"),
            std::string::npos);
  EXPECT_EQ(Maintain("Nowhere", "head-cleaning").exit_code, 3);
  RunProgram(dir, {"vtx52", "printer", "remove", "Dead"});
}

}  // namespace
}  // namespace vtx52::e2e
