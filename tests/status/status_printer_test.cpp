// libvtx52gs.so against the real virtual printer: the port path through the port library, the
// service and print server paths against stand-ins, every wait driven through its sequence, and
// every setting code.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <mutex>

#include "fake_service.h"
#include "reply_builder.h"
#include "virtual_printer.h"
#include "vtx52/platform/windows.h"
#include "vtx52/status/channel.h"
#include "vtx52/status/parsed_status.h"
#include "vtx52/status/query.h"
#include "vtx52/status/setting_reads.h"
#include "vtx52/status/status_api.h"
#include "vtx52/status/status_reply.h"
#include "vtx52/status/waits.h"

namespace vtx52::status {
namespace {

using namespace std::chrono_literals;
using platform::WindowMessage;

// The library's exports, resolved by name as its callers do.
struct Exports {
  // Each pointer type is taken from the declaration in status_api.h, so the calls below are
  // checked against it at compile time. The values themselves come from dlsym and are null for any
  // name the library does not export.
  decltype(&GetStateBSCC) get_state = nullptr;
  decltype(&AnalyzeBSCCInkWsData) ink_ws = nullptr;
  decltype(&AnalyzeBSCCRegData) reg_data = nullptr;
  decltype(&GetSettingStatus) setting = nullptr;
  // All ten waits share StopOrWait's signature, taking a printer handle and returning an integer.
  // They are keyed by export name so that tests choose them by string.
  std::map<std::string, decltype(&StopOrWait)> waits;
};

// The library is loaded once, on first use, in a function-local static, so every test shares the
// same pointers. If dlopen fails, every pointer stays null and SetUp reports dlerror().
const Exports& Gs() {
  static const Exports exports = [] {
    Exports e;
    // RTLD_NOW binds all symbols at load time, so an unresolved reference makes dlopen fail here
    // instead of failing at the first call. RTLD_LOCAL keeps the library's symbols out of the
    // global scope.
    void* module = dlopen(VTX52_BIN_DIR "/libvtx52gs.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) return e;
    e.get_state = reinterpret_cast<decltype(&GetStateBSCC)>(dlsym(module, "GetStateBSCC"));
    e.ink_ws =
        reinterpret_cast<decltype(&AnalyzeBSCCInkWsData)>(dlsym(module, "AnalyzeBSCCInkWsData"));
    e.reg_data =
        reinterpret_cast<decltype(&AnalyzeBSCCRegData)>(dlsym(module, "AnalyzeBSCCRegData"));
    e.setting = reinterpret_cast<decltype(&GetSettingStatus)>(dlsym(module, "GetSettingStatus"));
    // A missing export is stored as a null entry rather than skipped, so
    // EveryFunctionIsExportedByName still finds ten keys and can name the one that is null.
    for (const char* name :
         {"StopOrWait", "StopOrWaitInkRefresh", "WaitClnStart", "WaitEndDlg", "ReleaseInkTankWait",
          "MInkDrainsWaitEndDlg", "StopOrWaitCRInkReplace", "StopOrWaitCRInkRemove",
          "StopOrWaitCRInkInsert", "StopOrWaitCRInkFill"})
      e.waits[name] = reinterpret_cast<decltype(&StopOrWait)>(dlsym(module, name));
    return e;
  }();
  return exports;
}

// What a dialog got, in order.
class Dialog {
 public:
  // The window handler may run on a thread other than the test's, so messages_ is guarded by
  // mutex_. on_message_ is called after the lock is released, so a hook can drive the printer or
  // read messages() without deadlock. window_ is declared last, so it is built after the fields
  // its handler uses and destroyed before them.
  explicit Dialog(std::string title, std::function<void(const WindowMessage&)> on_message = nullptr)
      : on_message_(std::move(on_message)),
        window_(std::move(title), [this](const WindowMessage& m) {
          {
            std::lock_guard lock(mutex_);
            messages_.push_back(m);
          }
          if (on_message_) on_message_(m);
          return std::int64_t{0};
        }) {}
  // WindowWorker takes this id to bind a wait to this dialog, so the wait's messages arrive here.
  platform::WindowId id() const { return window_.id(); }
  void Close() { window_.Close(); }
  std::vector<WindowMessage> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Messages other than progress, and the kinds of all of them in order.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> Ends() const {
    // kWorkerEnded is filtered out as well. A wait stopped through its worker or window therefore
    // leaves an empty list, which the cancel tests rely on.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
    for (const auto& m : messages())
      if (m.message != kMsgProgress && m.message != kMsgOperatorCall &&
          m.message != platform::kWorkerEnded)
        out.emplace_back(m.message, m.wparam);
    return out;
  }
  // Returns the messages of one kind in arrival order, so progress and operator-call payloads can
  // be inspected.
  std::vector<WindowMessage> Of(std::uint32_t message) const {
    std::vector<WindowMessage> out;
    for (const auto& m : messages())
      if (m.message == message) out.push_back(m);
    return out;
  }

 private:
  std::function<void(const WindowMessage&)> on_message_;
  mutable std::mutex mutex_;
  std::vector<WindowMessage> messages_;
  platform::HeadlessWindow window_;
};

// Each test gets its own temporary directory, a fresh virtual printer process, a spooler state
// directory holding printer P on that printer's port, and an administer handle to P.
class StatusOnPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gs().get_state) << dlerror();
    dir_ = testing::MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    // A private run directory: no status service of the machine's user takes part.
    std::filesystem::create_directories(dir_ / "run");
    setenv("VTX52_RUN_DIR", (dir_ / "run").c_str(), 1);
    // It is set before the printer, the tool and the spooler are started, so all of them inherit
    // it. TearDown does not unset it.
    setenv("VTX52PC_TIMEOUT_MS", "600", 1);
    printer_ = std::make_unique<testing::VirtualPrinterProcess>(dir_);
    ASSERT_GT(printer_->port(), 0) << "the virtual printer did not start";
    state_ = dir_ / "state";
    std::filesystem::create_directories(state_);
    // The tool registers P in the store under state_ before the spooler opens that same store
    // in-process. On failure, the tool's output is shown from tool.log.
    ASSERT_EQ(Tool({"vtx52", "printer", "add", "P", "--port", printer_->uri()}), 0) << Log();
    platform::SpoolerOptions options;
    options.state_dir = state_;
    spooler_ = platform::Spooler::Open(options);
    ASSERT_TRUE(spooler_);
    auto handle = spooler_->OpenPrinter("P", platform::Access::kAdminister);
    ASSERT_TRUE(handle);
    handle_ = std::make_unique<platform::PrinterHandle>(std::move(*handle));
  }
  // Teardown runs in order: first the handle, then the spooler it came from, then the printer
  // process. Passing an error_code to remove_all keeps a leftover file from failing TearDown.
  void TearDown() override {
    handle_.reset();
    spooler_.reset();
    printer_.reset();
    unsetenv("VTX52_RUN_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  int Tool(std::vector<std::string> args) {
    return testing::RunTool(state_, dir_ / "tool.log", args);
  }
  std::string Log() const {
    std::ifstream in(dir_ / "tool.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sends a maintenance operation (the waits under test follow it, not the tool) and waits
  // until the printer shows it running.
  void Start(const std::string& operation) {
    ASSERT_EQ(Tool({"vtx52", "maintain", "--no-wait", "P", operation}), 0) << Log();
    for (int i = 0; i < 100; ++i) {
      // The printer's status JSON shows "operation":null while idle, so any other answer means the
      // operation has begun. The loop checks 100 times at 20 ms, about 2 s in all.
      if (printer_->Control("status").find("\"operation\":null") == std::string::npos) return;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << operation << " did not start";
  }
  // This goes through QueryStatus, the C++ query rather than the exported function. A result of 1
  // means a reply text came back, and that text is what gets parsed.
  ParsedStatus Status() {
    auto q = QueryStatus(*handle_);
    EXPECT_EQ(q.result, 1) << q.reason;
    return ParsedStatus(std::move(q.text));
  }
  // Runs an exported wait on a worker bound to the dialog, as the wait dialogs do.
  std::int64_t RunWaitFor(const char* name, Dialog& dialog, std::chrono::seconds limit = 30s) {
    // at() throws for a name that Gs() did not load, so a misspelt wait fails the test.
    auto fn = Gs().waits.at(name);
    EXPECT_NE(fn, nullptr) << name;
    std::promise<std::int64_t> done;
    auto printer = handle_.get();
    // The worker runs the wait bound to the dialog's window. Its lambda refers to done, fn and
    // printer on this frame, which stay alive until Join returns.
    platform::WindowWorker worker(dialog.id(), [&] {
      const std::int64_t r = fn(printer);
      done.set_value(r);
      return r;
    });
    auto future = done.get_future();
    // On timeout, RequestStop asks the wait to end. Join then blocks until the wait returns, so
    // future.get() always has the wait's own result.
    if (future.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not end within " << limit.count() << " s";
      worker.RequestStop();
    }
    worker.Join();
    return future.get();
  }
  // With a driver name, this first registers a driver whose library path lies under
  // dir_/elsewhere, which the fixture never creates. Without one, it uses the named default
  // driver. It opens the printer with kUse access and returns null if that fails.
  std::unique_ptr<platform::PrinterHandle> AddPrinter(const std::string& name,
                                                      const std::string& port,
                                                      const std::string& driver = "") {
    if (!driver.empty()) {
      EXPECT_TRUE(
          spooler_->AddDriver({driver, (dir_ / "elsewhere" / "libvtx52gi.so").string(), ""}));
    }
    EXPECT_TRUE(spooler_->AddPrinter(name, port, driver.empty() ? "Brightlane BLX-7700C" : driver))
        << spooler_->last_error().message;
    auto h = spooler_->OpenPrinter(name, platform::Access::kUse);
    return h ? std::make_unique<platform::PrinterHandle>(std::move(*h)) : nullptr;
  }

  std::filesystem::path dir_, state_;
  std::unique_ptr<testing::VirtualPrinterProcess> printer_;
  std::optional<platform::Spooler> spooler_;
  std::unique_ptr<platform::PrinterHandle> handle_;
};

const std::string kIdle = std::string(
    "DJS:\x00"
    "DBS:\x07"
    "DWS:\x00\x00"
    "DOC:\x00\x00"
    "DSC:\x00\x00",
    27);

// Gs() registers all ten wait names, so the size checks the key list. The loop then checks that
// each name was actually resolved.
TEST_F(StatusOnPrinter, EveryFunctionIsExportedByName) {
  EXPECT_TRUE(Gs().ink_ws && Gs().reg_data && Gs().setting);
  EXPECT_EQ(Gs().waits.size(), 10u);
  for (const auto& [name, fn] : Gs().waits) EXPECT_NE(fn, nullptr) << name;
}

// get_state fills a caller's record of kStatusReplySize bytes. The text goes at kReplyTextOffset,
// and each tag's address slot points at that tag inside the text area, as the range and memcmp
// checks confirm.
TEST_F(StatusOnPrinter, PortPathFillsTheRecordFromThePrinter) {
  std::vector<std::uint8_t> record(kStatusReplySize, 0);
  ASSERT_EQ(Gs().get_state(handle_.get(), record.data()), 1);
  const auto text_start = reinterpret_cast<std::uintptr_t>(record.data()) + kReplyTextOffset;
  const StatusReplyView view(record.data(), kReplyTextCapacity);
  for (const Tag tag : {Tag::kDJS, Tag::kPIE, Tag::kDBS, Tag::kDWS, Tag::kDOC, Tag::kDSC, Tag::kREX,
                        Tag::kINK, Tag::kUTL}) {
    const auto address = view.TagAddress(tag);
    ASSERT_GE(address, text_start) << TagText(tag);
    ASSERT_LT(address, text_start + kReplyTextCapacity) << TagText(tag);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(address), TagText(tag).data(), 4), 0);
  }
  EXPECT_EQ(view.TagAddress(Tag::kEND), 0u);  // no operation has run
  EXPECT_EQ(view.TagAddress(Tag::kPRG), 0u);
  // DBS value byte 1: ready after start-up.
  EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(view.TagAddress(Tag::kDBS) + 4), 7);
  const auto status = Status();
  EXPECT_EQ(status.job_state(), 0);
  // The printer starts with four inks at 100 and the fifth at 0.
  EXPECT_EQ(status.inks(), (std::array<std::uint8_t, 5>{100, 100, 100, 100, 0}));
}

// The result codes are -1 when no status can be had (no usable port, no port library, null
// arguments, port not openable), 0 when the port opened but the read failed, and 1 when a reply
// came. The record is filled with 0xAB, so any write by a failed call would show.
TEST_F(StatusOnPrinter, PortPathResultCodes) {
  auto file_printer = AddPrinter("F", "file:" + (dir_ / "out.prn").string());
  auto no_library = AddPrinter("Q", printer_->uri(), "Driver elsewhere");
  ASSERT_TRUE(file_printer && no_library);
  std::vector<std::uint8_t> record(kStatusReplySize, 0xAB);
  const auto untouched = record;
  struct Case {
    const char* name;
    platform::PrinterHandle* printer;
    std::int32_t result;
    const char* reason;
  };
  // A file port gives no status; without the port library nothing can be asked.
  for (const Case& c : {Case{"file port", file_printer.get(), -1, "gave no status"},
                        Case{"port library absent", no_library.get(), -1, "cannot be loaded"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gs().get_state(c.printer, record.data()), c.result);
    EXPECT_EQ(record, untouched);  // a failed query leaves the record as it was
    const auto q = QueryStatus(*c.printer);
    // Both failures still take the port path; only the reason text tells them apart.
    EXPECT_EQ(q.path, QueryPath::kPort);
    EXPECT_NE(q.reason.find(c.reason), std::string::npos) << q.reason;
  }
  EXPECT_EQ(Gs().get_state(nullptr, record.data()), -1);
  EXPECT_EQ(Gs().get_state(handle_.get(), nullptr), -1);

  // The printer takes the connection but answers nothing: the port library's read fails.
  printer_->Control("fault no-answer");
  EXPECT_EQ(Gs().get_state(handle_.get(), record.data()), 0);
  EXPECT_EQ(record, untouched);
  printer_->Control("clear no-answer");
  // A reduced reply is a reply.
  printer_->Control("fault reduced 2");
  std::vector<std::uint8_t> fresh(kStatusReplySize, 0);
  EXPECT_EQ(Gs().get_state(handle_.get(), fresh.data()), 1);
  const StatusReplyView view(fresh.data(), kReplyTextCapacity);
  EXPECT_NE(view.TagAddress(Tag::kDOC), 0u);
  EXPECT_EQ(view.TagAddress(Tag::kINK), 0u);
  EXPECT_TRUE(Status().reduced_reply_valid());
  // The printer is gone: the port cannot be opened.
  printer_->Stop();
  EXPECT_EQ(Gs().get_state(handle_.get(), record.data()), -1);
  EXPECT_EQ(record, untouched);
}

// Once the registration file exists in the run directory, the library asks the service. It does
// not fall back to the port, so with nothing listening the result is -1 even though the printer is
// up.
TEST_F(StatusOnPrinter, ServicePathWhenTheServiceIsInstalled) {
  const auto run_dir = dir_ / "run";
  std::ofstream(StatusRegistrationPath(run_dir)).put('\n');
  // Installed but not running: no reply, and no fall-back to the port.
  std::vector<std::uint8_t> record(kStatusReplySize, 0);
  EXPECT_EQ(Gs().get_state(handle_.get(), record.data()), -1);
  EXPECT_EQ(QueryStatus(*handle_).path, QueryPath::kService);

  std::atomic<std::int32_t> code{2};
  std::atomic<bool> short_reply{false};
  // The handler runs on the service thread, hence the atomics. It ignores the request and encodes
  // code, attaching kIdle only when code is 2. short_reply sends two bytes, fewer than a code
  // needs.
  testing::FakeStatusService service(StatusSocketPath(run_dir), [&](auto) {
    if (short_reply) return std::vector<std::uint8_t>{2, 0};
    const auto text = testing::Bytes(kIdle);
    return EncodePipeReply(code, code == 2 ? text : std::vector<std::uint8_t>{});
  });
  ASSERT_TRUE(service.ok());
  ASSERT_EQ(Gs().get_state(handle_.get(), record.data()), 1);
  // The view length is kIdle's size. DBS follows the 5-byte DJS field, and INK is not in kIdle, so
  // its slot is 0.
  const StatusReplyView view(record.data(), kIdle.size());
  EXPECT_EQ(view.TagAddress(Tag::kDBS),
            reinterpret_cast<std::uintptr_t>(record.data()) + kReplyTextOffset + 5);
  EXPECT_EQ(view.TagAddress(Tag::kINK), 0u);
  // The first recorded request decodes with code 0, printer P and P's port URI, and it is exactly
  // kStatusRequestSize bytes long.
  const auto request = ParseStatusRequest(service.requests().front());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->code, 0);
  EXPECT_EQ(request->printer_name, "P");
  EXPECT_EQ(request->port_name, printer_->uri());
  EXPECT_EQ(service.requests().front().size(), kStatusRequestSize);
  // The service's three no-status conditions, and a reply too short to hold a code.
  for (const std::int32_t c : {1, 0, -1}) {
    code = c;
    EXPECT_EQ(Gs().get_state(handle_.get(), record.data()), -1) << c;
  }
  short_reply = true;
  EXPECT_EQ(Gs().get_state(handle_.get(), record.data()), -1);
}

// Writing server_name straight into the printer's row in the spooler's SQLite store marks the
// printer as shared from a server, which sends the query over TCP. VTX52_STATUS_TCP_PORT points it
// at the loopback listener below.
TEST_F(StatusOnPrinter, PrintServerPathOverLoopbackTcp) {
  // A printer shared from a print server: the store keeps the server's name beside it.
  auto shared = AddPrinter("Shared", "socket://127.0.0.1:9");
  ASSERT_TRUE(shared);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((state_ / "spooler.db").c_str(), &db), SQLITE_OK);
  // The C++ escapes leave two backslashes in the SQL text, so the stored server name is
  // \\127.0.0.1.
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE printers SET server_name = '\\\\127.0.0.1' "
                         "WHERE name = 'Shared'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero, so bind picks a free port, and getsockname reads it back for the
  // environment variable.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t len = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
  ASSERT_EQ(listen(listener, 1), 0);
  setenv("VTX52_STATUS_TCP_PORT", std::to_string(ntohs(address.sin_port)).c_str(), 1);
  std::vector<std::uint8_t> request;
  // The thread reads until recv returns 0 or an error, for at most 100 reads, so its reply goes
  // out only after the client has finished sending. It then answers code 2 with kIdle.
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    std::uint8_t buffer[2048];
    for (int i = 0; i < 100; ++i) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.insert(request.end(), buffer, buffer + n);
    }
    const auto reply = EncodePipeReply(2, testing::Bytes(kIdle));
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
  });
  std::vector<std::uint8_t> record(kStatusReplySize, 0);
  EXPECT_EQ(Gs().get_state(shared.get(), record.data()), 1);
  // The join comes before request is read, because the server thread wrote it.
  server.join();
  close(listener);
  unsetenv("VTX52_STATUS_TCP_PORT");
  const auto parsed = ParseStatusRequest(request);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->printer_name, "Shared");
  // A name that carries its server is sent without it.
  platform::PrinterInfo info;
  info.server_name = "\\\\srv";
  info.printer_name = "\\\\srv\\Shared";
  EXPECT_EQ(PrinterNameWithoutServer(info), "Shared");
  // Nobody listens any more: no reply.
  EXPECT_EQ(Gs().get_state(shared.get(), record.data()), -1);
}

// WaitClnStart ends with kMsgReached (wparam 0) once the cleaning is seen. WaitEndDlg then posts
// progress with wparam 3 and a two-byte payload whose first byte must never decrease from one
// message to the next.
TEST_F(StatusOnPrinter, CleaningRunsThroughStartAndEndWaits) {
  Start("cleaning-1");
  Dialog start("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("WaitClnStart", start), 1);
  EXPECT_EQ(start.Ends(), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, 0}}));
  start.Close();

  Dialog end("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("WaitEndDlg", end), 1);
  EXPECT_EQ(end.Ends(), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, 0}}));
  const auto progress = end.Of(kMsgProgress);
  ASSERT_GE(progress.size(), 2u);  // a 3-second cleaning at 500 ms per poll
  int last = 0;
  for (const auto& m : progress) {
    EXPECT_EQ(m.wparam, 3u);
    ASSERT_EQ(m.data.size(), 2u);
    EXPECT_GE(m.data[0], last);  // percent done grows
    last = m.data[0];
  }
  // The operation is over and its END stays: a cleaning start wait now sees it ended first.
  Dialog again("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("WaitClnStart", again), 1);
  EXPECT_EQ(again.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::kWmCommand, 6}}));
}

TEST_F(StatusOnPrinter, AServiceCallMidOperationFailsTheEndWait) {
  Start("cleaning-4");
  std::atomic<bool> raised{false};
  Dialog end("Brightlane BLX-7700C ", [&](const WindowMessage& m) {
    // exchange injects the fault only on the first progress message, even though progress keeps
    // coming.
    if (m.message == kMsgProgress && !raised.exchange(true)) printer_->Control("fault service");
  });
  // The injected service call makes the end wait return 0, with exactly one WM_COMMAND 1 and no
  // kMsgReached.
  EXPECT_EQ(RunWaitFor("WaitEndDlg", end), 0);
  EXPECT_TRUE(raised);
  const auto ends = end.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], (std::pair<std::uint32_t, std::uint64_t>{platform::kWmCommand, 1}));
}

TEST_F(StatusOnPrinter, APrinterThatStopsAnsweringEndsTheWaits) {
  Start("cleaning-4");
  std::atomic<bool> stopped{false};
  Dialog end("Brightlane BLX-7700C ", [&](const WindowMessage& m) {
    if (m.message == kMsgProgress && !stopped.exchange(true)) printer_->Stop();
  });
  // When the printer is stopped mid-wait, WaitEndDlg returns 1 but ends with WM_COMMAND 1.
  EXPECT_EQ(RunWaitFor("WaitEndDlg", end), 1);
  EXPECT_EQ(end.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::kWmCommand, 1}}));
  // The other waits that give up on a silent printer.
  for (const char* name :
       {"WaitClnStart", "MInkDrainsWaitEndDlg", "StopOrWaitCRInkReplace", "StopOrWaitCRInkRemove",
        "StopOrWaitCRInkInsert", "StopOrWaitCRInkFill"}) {
    // These six waits start with the printer already stopped. Each returns 1 and ends with
    // WM_COMMAND 1.
    SCOPED_TRACE(name);
    Dialog dialog("Brightlane BLX-7700C ");
    EXPECT_EQ(RunWaitFor(name, dialog), 1);
    EXPECT_EQ(dialog.Ends(),
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::kWmCommand, 1}}));
  }
}

TEST_F(StatusOnPrinter, IdleWaitsEndWhenTheOperationIsOver) {
  for (const char* name : {"StopOrWait", "StopOrWaitInkRefresh"}) {
    SCOPED_TRACE(name);
    Start("cleaning-1");
    Dialog dialog("Brightlane BLX-7700C");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunWaitFor(name, dialog), 1);
    // The one-second floor shows that the wait polled through cleaning-1 instead of returning at
    // once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);  // it waited for the cleaning
    EXPECT_EQ(dialog.Ends(),
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, 0}}));
    EXPECT_EQ(Status().device_state(), 0);
  }
}

// Releasing the tanks leaves operator call 0x210F in DOC.
TEST_F(StatusOnPrinter, TankWaitsFollowReleaseDrainAndFill) {
  Start("tank-release");
  Dialog release("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("ReleaseInkTankWait", release), 1);
  EXPECT_EQ(release.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, 0}}));
  EXPECT_EQ(Status().operator_calls(), std::vector<std::uint16_t>{0x210F});

  // Filling: the tanks-out call and the progress come on the way, then the printer is idle.
  Start("tank-fill");
  Dialog fill("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("StopOrWaitCRInkFill", fill), 1);
  // The fill wait ends with kMsgReached whose wparam is also kMsgReached. Before that, the
  // operator call arrives with wparam 0x210F and data 0x21 0x0F, the code's big-endian bytes, and
  // progress carries wparam 8.
  EXPECT_EQ(fill.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, kMsgReached}}));
  const auto calls = fill.Of(kMsgOperatorCall);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().wparam, 0x210Fu);
  EXPECT_EQ(calls.front().data, (std::vector<std::uint8_t>{0x21, 0x0F}));
  ASSERT_FALSE(fill.Of(kMsgProgress).empty());
  EXPECT_EQ(fill.Of(kMsgProgress).front().wparam, 8u);

  // Draining for transport ends normally with the tanks out (that operator call has bit 2).
  Start("transport-drain");
  Dialog drain("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("MInkDrainsWaitEndDlg", drain), 1);
  EXPECT_EQ(drain.Ends(), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, 0}}));
  EXPECT_FALSE(drain.Of(kMsgProgress).empty());
  // This puts the tanks back before the next drain starts.
  printer_->Control("tanks-in");

  // Paper running out while draining is an operator call that ends the drain wait.
  Start("transport-drain");
  // Paper running out on the first progress makes the drain wait return 0 and end with WM_COMMAND
  // 6.
  std::atomic<bool> raised{false};
  Dialog interrupted("Brightlane BLX-7700C ", [&](const WindowMessage& m) {
    if (m.message == kMsgProgress && !raised.exchange(true)) printer_->Control("fault paper-out");
  });
  EXPECT_EQ(RunWaitFor("MInkDrainsWaitEndDlg", interrupted), 0);
  EXPECT_EQ(interrupted.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::kWmCommand, 6}}));
}

TEST_F(StatusOnPrinter, CartridgeWaitsOnTheVirtualPrinter) {
  Dialog replace("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("StopOrWaitCRInkReplace", replace), 1);  // idle at once
  EXPECT_EQ(replace.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, kMsgReached}}));

  Start("cleaning-2");
  Dialog insert("Brightlane BLX-7700C ");
  // An idle printer satisfies the replace wait at once. The insert wait completes while cleaning-2
  // runs because DOC stays empty. Both end with kMsgReached whose wparam is kMsgReached.
  EXPECT_EQ(RunWaitFor("StopOrWaitCRInkInsert", insert), 1);  // DOC empty while it runs
  EXPECT_EQ(insert.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgReached, kMsgReached}}));

  // With a service call raised, the insert wait returns 0 and ends with WM_COMMAND 1.
  printer_->Control("fault service");
  Dialog failed("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("StopOrWaitCRInkInsert", failed), 0);
  EXPECT_EQ(failed.Ends(),
            (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::kWmCommand, 1}}));
}

TEST_F(StatusOnPrinter, CancellingOrClosingTheDialogStopsTheWaitWithinOnePoll) {
  printer_->Control("fault service");  // never idle: StopOrWait would poll for ever
  // Each pass first checks that the wait is still running after 1200 ms. It then closes the window
  // or requests a stop, and expects a return of 0 with no end message.
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "dialog closed" : "cancelled");
    Dialog dialog("Brightlane BLX-7700C");
    std::promise<std::int32_t> done;
    auto printer = handle_.get();
    auto fn = Gs().waits.at("StopOrWait");
    // The int32 result is widened because WindowWorker's callback returns std::int64_t.
    platform::WindowWorker worker(dialog.id(), [&] {
      const std::int32_t r = fn(printer);
      done.set_value(r);
      return std::int64_t{r};
    });
    auto future = done.get_future();
    EXPECT_EQ(future.wait_for(1200ms), std::future_status::timeout);  // still waiting
    const auto at = std::chrono::steady_clock::now();
    if (close)
      dialog.Close();
    else
      worker.RequestStop();
    ASSERT_EQ(future.wait_for(2s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - at, 1200ms);  // a query and less than a poll
    EXPECT_EQ(future.get(), 0);
    EXPECT_TRUE(dialog.Ends().empty());
  }
}

// A wait started on a thread of its own finds its dialog by title, and ends once it is gone.
TEST_F(StatusOnPrinter, AWaitOnAPlainThreadStopsWhenItsDialogCloses) {
  printer_->Control("fault service");
  Dialog dialog("Brightlane BLX-7700C");
  auto printer = handle_.get();
  auto fn = Gs().waits.at("StopOrWait");
  // This wait runs on a thread with no WindowWorker, so only the window going away can end it.
  auto result = std::async(std::launch::async, [&] { return fn(printer); });
  EXPECT_EQ(result.wait_for(1200ms), std::future_status::timeout);
  const auto at = std::chrono::steady_clock::now();
  dialog.Close();
  ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - at, 1500ms);  // at most one pause and a query
  EXPECT_EQ(result.get(), 0);
}

// Two dialogs share one title. Only the one bound through WindowWorker receives the single end
// message.
TEST_F(StatusOnPrinter, EachWaitReportsToItsOwnDialogAmongSameTitles) {
  Dialog other("Brightlane BLX-7700C ");
  Dialog own("Brightlane BLX-7700C ");
  EXPECT_EQ(RunWaitFor("StopOrWaitCRInkReplace", own), 1);
  EXPECT_EQ(own.Ends().size(), 1u);
  EXPECT_TRUE(other.Ends().empty());
}

TEST_F(StatusOnPrinter, EverySettingCode) {
  ASSERT_EQ(Tool({"vtx52", "maintain", "P", "sleep-timer", "--minutes", "7", "--power-off-minutes",
                  "300"}),
            0)
      << Log();
  ASSERT_EQ(Tool({"vtx52", "maintain", "P", "special-settings", "--first", "5", "--second", "9"}),
            0)
      << Log();
  ASSERT_EQ(Tool({"vtx52", "maintain", "P", "cut-positions", "--stop", "3", "--cut", "4"}), 0)
      << Log();
  ASSERT_EQ(Tool({"vtx52", "maintain", "P", "registration", "--paper-type", "2", "--positions",
                  "1,2,3,4,5,6,7,8,9,10,11,12"}),
            0)
      << Log();
  // The pause gives the settings written by the tool time to show in the status the readers use.
  std::this_thread::sleep_for(300ms);
  const auto status = Status();
  const auto rex = status.registration();
  ASSERT_TRUE(rex);

  std::array<std::uint8_t, 64> out{};
  // The output is refilled with 0xEE before each call, so the first 0xEE left after the data shows
  // where a code stops writing.
  auto read = [&](std::int32_t code) {
    out.fill(0xEE);
    return Gs().setting(handle_.get(), code, out.data());
  };
  EXPECT_EQ(read(16), 1);
  // Code 16 writes two little-endian 32-bit words: 7 minutes, then 300. Since 300 is 0x012C, that
  // gives bytes 0x2C 0x01 0 0, and the ninth byte stays 0xEE.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
            (std::vector<std::uint8_t>{7, 0, 0, 0, 300 & 0xFF, 300 >> 8, 0, 0, 0xEE}));
  EXPECT_EQ(read(17), 1);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 0xEE);
  EXPECT_EQ(read(19), 1);
  // Code 19 rebuilds two six-byte groups from REX: value bytes 2, 3, 4, then 1, then two zeros,
  // and then 10, 11, 12, then 9, then two zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 12),
            (std::vector<std::uint8_t>{(*rex)[2], (*rex)[3], (*rex)[4], (*rex)[1], 0, 0, (*rex)[10],
                                       (*rex)[11], (*rex)[12], (*rex)[9], 0, 0}));
  EXPECT_EQ(read(21), 1);
  EXPECT_EQ(out[0], 2);
  // Code 24 spreads the special settings offer (0x28) over nine fields.
  EXPECT_EQ(read(24), 1);
  std::vector<std::uint32_t> fields;
  // The nine fields are little-endian 32-bit words, each 0 or 1.
  for (int i = 0; i < 9; ++i) fields.push_back(LoadLe32(out.data() + 4 * i));
  EXPECT_EQ(fields, (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(read(25), 1);
  EXPECT_EQ(LoadLe32(out.data()), 3u);
  EXPECT_EQ(read(26), 1);
  EXPECT_EQ(LoadLe32(out.data()), 4u);
  EXPECT_EQ(read(27), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(read(43), 1);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(read(44), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 17),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
  // Unsupported codes, negative codes and null arguments all return 0.
  for (const std::int32_t code : {0, 18, 20, 30, 45, -1}) EXPECT_EQ(read(code), 0) << code;
  EXPECT_EQ(Gs().setting(nullptr, 17, out.data()), 0);
  EXPECT_EQ(Gs().setting(handle_.get(), 17, nullptr), 0);
}

TEST_F(StatusOnPrinter, TearOffDataIsReadAndStored) {
  ASSERT_EQ(Tool({"vtx52", "maintain", "P", "tear-off", "--tear-off", "1"}), 0) << Log();
  ASSERT_EQ(Tool({"vtx52", "maintain", "--no-wait", "P", "ask-tear-off"}), 0) << Log();
  std::uint32_t word = 0;
  // Code 31 writes the tear-off record as a 4-byte word and also stores it as binary printer data
  // under kSpecialTearOffValue.
  EXPECT_EQ(Gs().setting(handle_.get(), 31, &word), 1);
  EXPECT_EQ(word, 1u);
  const auto stored = handle_->GetData(kSpecialTearOffValue);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, platform::DataType::kBinary);
  EXPECT_EQ(stored->bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
  // A larger buffer of the C++ reader gets the whole record, and no more.
  std::array<std::uint8_t, 8> wide;
  wide.fill(0xEE);
  // The four bytes after the record are written as zero rather than left at 0xEE.
  EXPECT_EQ(ReadSetting(*handle_, 31, wide), 1);
  EXPECT_EQ(wide, (std::array<std::uint8_t, 8>{1, 0, 0, 0, 0, 0, 0, 0}));
}

// The options cut the retry loop to 3 attempts 20 ms apart. Without ask-tear-off no DAT arrives,
// so the result is 0, the word holds kTearOffNotReported and nothing is stored.
TEST_F(StatusOnPrinter, TearOffDataThatNeverComesOrAPrinterThatIsGone) {
  SettingOptions quick;
  quick.tear_off_attempts = 3;
  quick.tear_off_pause = 20ms;
  std::array<std::uint8_t, 4> word{};
  EXPECT_EQ(ReadSetting(*handle_, 31, word, quick), 0);
  EXPECT_EQ(LoadLe32(word.data()), kTearOffNotReported);
  EXPECT_FALSE(handle_->GetData(kSpecialTearOffValue));
  printer_->Stop();
  // With the printer stopped, the word holds kTearOffQueryFailed instead, which separates a failed
  // query from a record that never came.
  EXPECT_EQ(ReadSetting(*handle_, 31, word, quick), 0);
  EXPECT_EQ(LoadLe32(word.data()), kTearOffQueryFailed);
}

TEST_F(StatusOnPrinter, RestartCodesWaitUntilThePrinterFallsSilent) {
  for (const char* restart : {"restart-1", "restart-2", "restart-0"}) {
    SCOPED_TRACE(restart);
    ASSERT_EQ(Tool({"vtx52", "maintain", "--no-wait", "P", restart}), 0) << Log();
    const auto started = std::chrono::steady_clock::now();
    // restart[8] is the digit after "restart-", so 1 maps to 39, 2 to 40 and 0 to 41.
    const std::int32_t code = restart[8] == '1' ? 39 : restart[8] == '2' ? 40 : 41;
    // The output argument is null for these codes. The call returns 0 and must finish within 10 s.
    EXPECT_EQ(Gs().setting(handle_.get(), code, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The printer answers again after its restart.
    for (int i = 0; i < 100 && QueryStatus(*handle_).result != 1; ++i)
      std::this_thread::sleep_for(100ms);
  }
}

TEST_F(StatusOnPrinter, RegistrationAndInkWarningReaders) {
  std::array<std::uint8_t, 12> record;
  EXPECT_EQ(Gs().reg_data(handle_.get(), nullptr), -1);
  EXPECT_EQ(Gs().reg_data(handle_.get(), record.data()), 1);

  std::uint8_t detail = 0xEE;
  EXPECT_EQ(Gs().ink_ws(handle_.get(), nullptr), -1);
  EXPECT_EQ(Gs().ink_ws(handle_.get(), &detail), 1);
  EXPECT_EQ(detail, 0);
  // The ink warning detail is a bit mask of low inks: ink 0 is 0x01 and ink 2 is 0x04, together
  // 0x05.
  printer_->Control("fault ink-low 2");
  printer_->Control("fault ink-low 0");
  EXPECT_EQ(Gs().ink_ws(handle_.get(), &detail), 1);
  EXPECT_EQ(detail, 0x05);  // inks 0 and 2 low
  printer_->Control("fault no-ink-reports");
  detail = 0xEE;
  // -2 means the printer sends no ink reports, and the detail byte is left untouched.
  EXPECT_EQ(Gs().ink_ws(handle_.get(), &detail), -2);
  EXPECT_EQ(detail, 0xEE);
  auto no_library = AddPrinter("Q", printer_->uri(), "Driver elsewhere");
  // Without the port library, or with the printer stopped, the result is -1.
  EXPECT_EQ(Gs().ink_ws(no_library.get(), &detail), -1);
  printer_->Stop();
  EXPECT_EQ(Gs().ink_ws(handle_.get(), &detail), -1);  // no device ID
  record.fill(0xEE);
  EXPECT_EQ(Gs().reg_data(handle_.get(), record.data()), -1);
  EXPECT_EQ(record[0], 0xEE);  // left as it was
}

// Replies the printer never sends, through a stand-in service: the readers' edge cases.
TEST_F(StatusOnPrinter, SettingReadersOnUnusualReplies) {
  const auto run_dir = dir_ / "run";
  std::ofstream(StatusRegistrationPath(run_dir)).put('\n');
  // text is shared by the service thread's handler and the test thread's reply(), so both hold
  // mutex.
  std::mutex mutex;
  std::string text;
  testing::FakeStatusService service(StatusSocketPath(run_dir), [&](auto) {
    std::lock_guard lock(mutex);
    return EncodePipeReply(2, testing::Bytes(text));
  });
  ASSERT_TRUE(service.ok());
  auto reply = [&](std::string t) {
    std::lock_guard lock(mutex);
    text = std::move(t);
  };
  std::array<std::uint8_t, 16> out{};
  // Mask 0x00000005: code 17 reads bit 0x4, which has the second value byte.
  reply(kIdle + std::string("UTL:\x00\x00\x00\x05\x11\x22", 10));
  EXPECT_EQ(Gs().setting(handle_.get(), 17, out.data()), 1);
  EXPECT_EQ(out[0], 0x22);
  // Mask 0x00000003: bit 0x4 is not reported, so there is nothing to read.
  reply(kIdle + std::string("UTL:\x00\x00\x00\x03\x11\x22", 10));
  out[0] = 0xEE;
  EXPECT_EQ(Gs().setting(handle_.get(), 17, out.data()), 0);
  EXPECT_EQ(out[0], 0xEE);
  // A UTL whose values stop early, and one at the very end of the text.
  reply(kIdle + std::string("UTL:\x00\x00\x10\x05\x11", 9));
  // Code 17 needs bit 0x4, whose value byte is the absent second one, so the read returns 0.
  EXPECT_EQ(Gs().setting(handle_.get(), 17, out.data()), 0);
  // A bare "UTL:" at the end of the text has no mask, so code 43 reads nothing.
  reply(kIdle + "UTL:");
  EXPECT_EQ(Gs().setting(handle_.get(), 43, out.data()), 0);
  // Without REX: code 21 writes nothing, code 19 gives a zero record; both succeed.
  reply(kIdle);
  out.fill(0xEE);
  EXPECT_EQ(Gs().setting(handle_.get(), 21, out.data()), 1);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(Gs().setting(handle_.get(), 19, out.data()), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 13),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
  // A REX cut short is no REX.
  reply(kIdle + std::string("REX:\x01\x02\x03", 7));
  out.fill(0xEE);
  // reg_data still returns 1 and writes a zero record, so out[0] is 0 rather than 0xEE.
  EXPECT_EQ(Gs().reg_data(handle_.get(), out.data()), 1);
  EXPECT_EQ(out[0], 0);
  // A tear-off record that claims more bytes than the reply holds is not taken.
  reply(kIdle + std::string("DAT:r\x1D\x00\xFF\x01\x00", 10));
  SettingOptions quick;
  quick.tear_off_attempts = 2;
  quick.tear_off_pause = 10ms;
  std::array<std::uint8_t, 4> word{};
  // Only two of the 255 announced bytes follow, so after two attempts the word holds
  // kTearOffNotReported.
  EXPECT_EQ(ReadSetting(*handle_, 31, word, quick), 0);
  EXPECT_EQ(LoadLe32(word.data()), kTearOffNotReported);
  // Ink warnings: the last of the first three DWS entries with code 1.
  reply(
      std::string("DJS:\x00"
                  "DWS:\x01\x02\x00\x00\x01\x08\x01\x04"
                  "DOC:\x00\x00",
                  23));
  std::uint8_t detail = 0;
  // The DWS entries are 0x0102, 0x0000, 0x0108 and 0x0104. Of the first three, those with high
  // byte 1 are 0x0102 and 0x0108. The last of these gives detail 0x08, and the fourth entry is
  // never looked at.
  EXPECT_EQ(Gs().ink_ws(handle_.get(), &detail), 1);
  EXPECT_EQ(detail, 0x08);
}

}  // namespace
}  // namespace vtx52::status
