// vtx52 status against the virtual printer, by each path: the port, the status service, and the
// print server's service over TCP; faults raised and cleared; --json and --watch.
#include <nlohmann/json.hpp>
#include <sstream>

#include "statusd_fixture.h"

namespace vtx52::printer::testing {
namespace {

// The result of one program run. exit_code stays -1 when the program could not start or did not
// exit normally.
struct Outcome {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

class StatusCommand : public StatusServiceFixture {
 protected:
  // Runs "vtx52 status" against the fixture's state and run directories with a 600 ms
  // VTX52PC_TIMEOUT_MS. The caller's env entries are pushed first, so they sit ahead of the
  // entries added here in the child's environment.
  Outcome Status(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back("VTX52_STATE_DIR=" + state_dir().string());
    env.push_back("VTX52_RUN_DIR=" + run_dir().string());
    env.push_back("VTX52PC_TIMEOUT_MS=600");
    args.insert(args.begin(), "status");
    // Every run writes the same status.out, which Start truncates, so each Outcome holds only its
    // own run's output.
    const auto out = dir() / "status.out";
    const pid_t pid = Start(kBin + "/vtx52", args, out, env);
    const int code = Wait(pid);
    return {code, ReadFile(out)};
  }
  static bool Has(const Outcome& r, const std::string& text) {
    return r.output.find(text) != std::string::npos;
  }
};

// No status service runs here, so the status is read directly from the printer's port. Three
// faults raised through the control socket must show in both text and JSON output, and "clear all"
// must empty both call lists.
TEST_F(StatusCommand, FaultRaisedAndClearedThroughThePort) {
  Outcome r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "through the port socket://127.0.0.1:")) << r.output;
  EXPECT_TRUE(Has(r, "job:            no job")) << r.output;
  EXPECT_TRUE(Has(r, "operator calls: none")) << r.output;
  EXPECT_TRUE(Has(r, "black                [####################] 100 %")) << r.output;

  Control("fault cover-open");
  // The ink at index 1 is expected to show as cyan at 5 %, in both the text bar and the JSON inks
  // array.
  Control("fault ink-low 1");
  Control("fault service 0x0501");
  r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "operator calls: cover open")) << r.output;
  EXPECT_TRUE(Has(r, "warnings:       ink low: cyan")) << r.output;
  EXPECT_TRUE(Has(r, "cyan                 [#...................]   5 %")) << r.output;
  EXPECT_TRUE(Has(r, "service calls:  service call 0x0501")) << r.output;
  EXPECT_TRUE(Has(r, "device:         stopped by a service call")) << r.output;

  r = Status({"BLX", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // --json output must parse whole as a single JSON document.
  const auto j = nlohmann::json::parse(r.output);
  EXPECT_EQ(j["reachable"], true);
  EXPECT_EQ(j["operator_calls"][0]["text"], "cover open");
  EXPECT_EQ(j["operator_calls"][0]["code"], 0x0200);
  EXPECT_EQ(j["inks"][1]["name"], "cyan");
  EXPECT_EQ(j["inks"][1]["percent"], 5);
  EXPECT_EQ(j["device_state"]["code"], 6);

  Control("clear all");
  r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "operator calls: none")) << r.output;
  EXPECT_TRUE(Has(r, "service calls:  none")) << r.output;
}

// Checks the exact text layout. State and messages sit in one value column, and each further
// message starts on its own line indented to that column.
TEST_F(StatusCommand, ShowsWhatHappenedAndWhatToDo) {
  Outcome r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "  state:          ready\n  messages:       Ready to print.\n")) << r.output;

  Control("fault paper-out");
  Control("fault ink-low 1");
  r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r,
                  "  state:          error\n"
                  "  messages:       Error: Paper has run out. Load labels and press Resume.\n"
                  "                  Warning: Cyan ink is low. Have a new cyan ink cartridge "
                  "ready.\n"))
      << r.output;

  // A service call comes alone, with the code to give the service.
  Control("fault service 0x0501");
  // The paper-out error and ink-low warning are still in force, yet the messages list must hold
  // exactly one entry.
  r = Status({"BLX", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto j = nlohmann::json::parse(r.output);
  EXPECT_EQ(j["state"], "error");
  ASSERT_EQ(j["messages"].size(), 1u) << r.output;
  EXPECT_EQ(j["messages"][0]["kind"], "error");
  EXPECT_EQ(j["messages"][0]["code"], 0x0501);
  EXPECT_NE(j["messages"][0]["text"].get<std::string>().find("call for service"),
            std::string::npos);
  // In plain text the service message ends with its code in hexadecimal.
  r = Status({"BLX"});
  EXPECT_TRUE(Has(r, "give the code shown. (code 0x0501)")) << r.output;
}

TEST_F(StatusCommand, ThroughTheServiceAndThePrintServer) {
  StartService();
  Control("fault paper-out");
  Outcome r = Status({"BLX"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "through the status service")) << r.output;
  EXPECT_TRUE(Has(r, "operator calls: paper out")) << r.output;

  // Another machine's store, where BLX is shared from the print server at 127.0.0.1.
  const auto client = dir() / "client";
  auto store = OpenStore(client);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->AddDriver({kDriver, kBin + "/libvtx52gi.so", ""}));
  ASSERT_TRUE(store->AddPrinter("BLX", printer_port_name(), kDriver));
  // The store's database is edited directly; see SetServerName.
  ASSERT_TRUE(SetServerName(client, "BLX", "\\\\127.0.0.1"));
  // These entries come before the ones Status appends, so the client's VTX52_STATE_DIR precedes
  // the fixture's.
  r = Status({"BLX"}, {"VTX52_STATE_DIR=" + client.string(),
                       "VTX52_STATUS_TCP_PORT=" + std::to_string(tcp_port_)});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, "through the print server 127.0.0.1")) << r.output;
  EXPECT_TRUE(Has(r, "operator calls: paper out")) << r.output;
  Control("clear paper-out");

  EXPECT_EQ(service_.Stop(), 0);
  r = Status({"BLX"}, {"VTX52_STATE_DIR=" + client.string(),
                       "VTX52_STATUS_TCP_PORT=" + std::to_string(tcp_port_)});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(Has(r, "print server")) << r.output;
}

// Three printers that cannot report. A file: port gives no status and exits 1. Port 1 on loopback
// cannot be reached and exits 1. A name missing from the store exits 3 and is quoted. Then the
// printer itself is made to stop answering.
TEST_F(StatusCommand, UnreadablePrintersSayWhy) {
  AddPrinter("Filed", "file:/dev/null");
  AddPrinter("Gone", "socket://127.0.0.1:1");
  struct Case {
    const char* printer;
    int exit_code;
    const char* says;
  } cases[] = {
      {"Filed", 1, "the port file:/dev/null gives no status"},
      {"Gone", 1, "the printer at socket://127.0.0.1:1 cannot be reached"},
      {"Nowhere", 3, "\"Nowhere\""},
  };
  for (const auto& c : cases) {
    const Outcome r = Status({c.printer});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.printer << ": " << r.output;
    EXPECT_TRUE(Has(r, c.says)) << c.printer << ": " << r.output;
  }
  Control("fault no-answer");
  const Outcome r = Status({"BLX", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  // Only the text up to the newline after the first '}' is parsed; any output past that line is
  // ignored.
  const auto j = nlohmann::json::parse(r.output.substr(0, r.output.find('\n', r.output.find('}'))));
  EXPECT_EQ(j["reachable"], false);
  EXPECT_EQ(j["reason"], "the printer at " + printer_port_name() + " stopped answering");
}

// --watch --json writes one JSON object per line. A fault raised 800 ms in must appear in a later
// line, and SIGINT must end the run with exit code 0.
TEST_F(StatusCommand, WatchRefreshesUntilInterrupted) {
  const auto out = dir() / "watch.out";
  const pid_t pid =
      Start(kBin + "/vtx52", {"status", "BLX", "--watch", "--json"}, out,
            {"VTX52_STATE_DIR=" + state_dir().string(), "VTX52_RUN_DIR=" + run_dir().string()});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Control("fault cutter-jam");
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  ::kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid), 0);
  std::istringstream lines(ReadFile(out));
  std::string line;
  int count = 0;
  bool saw_jam = false;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    ++count;
    // saw_jam is ORed over all lines, so a single refresh showing the jam is enough.
    for (const auto& call : j["operator_calls"]) saw_jam |= call["text"] == "cutter jam";
  }
  // 800 + 1800 ms is about 2.6 s of watching, so 2 to 4 lines allows for startup and timing slack.
  EXPECT_GE(count, 2);
  EXPECT_LE(count, 4) << "about one look a second";
  EXPECT_TRUE(saw_jam);
}

// Installing, starting and stopping the service the way a user does, without a user service
// manager (none runs here): the unit and the registration are written, the program runs in the
// background and stops on request.
TEST_F(StatusCommand, StatusdInstallStartStop) {
  const auto config = dir() / "config";
  // XDG_CONFIG_HOME puts the installed unit inside the test directory, where it is read back
  // below.
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.string(),
                                        "XDG_RUNTIME_DIR=", "VTX52_RUN_DIR=" + run_dir().string(),
                                        "VTX52_STATE_DIR=" + state_dir().string()};
  auto vtx52 = [&](const std::string& verb) {
    const auto out = dir() / "statusd.out";
    const int code = Wait(Start(kBin + "/vtx52", {"statusd", verb}, out, env));
    return Outcome{code, ReadFile(out)};
  };
  Outcome r = vtx52("install");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string unit = ReadFile(config / "systemd/user/vtx52-statusd.service");
  EXPECT_NE(unit.find("ExecStart=" + kBin + "/vtx52-statusd\n"), std::string::npos) << unit;
  EXPECT_TRUE(fs::exists(status::StatusRegistrationPath(run_dir())));

  r = vtx52("start");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // start writes statusd.pid in the run directory. The pid read here is used later to check that
  // the process is gone.
  std::ifstream pid_file(run_dir() / "statusd.pid");
  pid_t pid = 0;
  pid_file >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(status::IsServiceRunning(run_dir()));
  // A second start still succeeds and reports that the service already runs.
  r = vtx52("start");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r, "already runs")) << r.output;
  const Outcome shown = Status({"BLX"});
  EXPECT_TRUE(Has(shown, "through the status service")) << shown.output;

  r = vtx52("stop");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Its parent has gone, so it may linger as an unreaped zombie: alive means a command line.
  auto alive = [pid] { return !ReadFile("/proc/" + std::to_string(pid) + "/cmdline").empty(); };
  // A missing /proc entry also reads as empty, so a reaped process and a zombie both count as
  // gone. The wait lasts at most 2 s.
  if (!Eventually([&] { return !alive(); }, 2)) {
    ::kill(pid, SIGKILL);  // never leave it behind
    FAIL() << "the service still runs after stop";
  }
  EXPECT_FALSE(status::IsServiceRunning(run_dir()));
  // Stopping again succeeds and reports that the service does not run.
  r = vtx52("stop");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r, "does not run")) << r.output;
}

}  // namespace
}  // namespace vtx52::printer::testing
