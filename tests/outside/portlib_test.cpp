// The port library loaded as its callers load it, against the virtual printer on 127.0.0.1.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server_fixture.h"
#include "vtx52/portlib.h"

namespace vtx52::printer {
namespace {

using namespace testing;

// The library's functions, resolved by name from the build's bin directory.
struct PortLib {
  // RTLD_NOW resolves every symbol of the library at load time, so an unresolvable dependency
  // fails here and not at the first call. A failed load throws with the dlerror text, which fails
  // the fixture before the test body runs.
  PortLib() {
    handle = ::dlopen((std::string(VTX52_BIN_DIR) + "/" + pc::kLibraryName).c_str(), RTLD_NOW);
    if (!handle) throw std::runtime_error(::dlerror());
    open = reinterpret_cast<pc::OpenPortFn>(::dlsym(handle, "KWPOpenPort"));
    read = reinterpret_cast<pc::ReadPortFn>(::dlsym(handle, "KWPReadPort"));
    write = reinterpret_cast<pc::WritePortFn>(::dlsym(handle, "KWPWritePort"));
    reset = reinterpret_cast<pc::ResetPortFn>(::dlsym(handle, "KWPResetPort"));
    device_id = reinterpret_cast<pc::GetDeviceIdFn>(::dlsym(handle, "KWPGetDeviceID"));
    close = reinterpret_cast<pc::ClosePortFn>(::dlsym(handle, "KWPClosePort"));
  }
  // The library is loaded and unloaded once per test, because PortLib is a member of the fixture.
  ~PortLib() { ::dlclose(handle); }
  void* handle;
  pc::OpenPortFn open;
  pc::ReadPortFn read;
  pc::WritePortFn write;
  pc::ResetPortFn reset;
  pc::GetDeviceIdFn device_id;
  pc::ClosePortFn close;
};

class PortLibrary : public ::testing::Test {
 protected:
  // The fixture's lib member is built before SetUp runs, so the library is already loaded when the
  // 400 ms timeout is set. The variable is still set before any port is opened, and the timeout
  // test below counts on it to finish in well under 3 s.
  void SetUp() override { ::setenv("VTX52PC_TIMEOUT_MS", "400", 1); }
  void TearDown() override { ::unsetenv("VTX52PC_TIMEOUT_MS"); }
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only appear in functions
  // returning void. A failed open returns the still-null handle for the caller to check.
  KwpHandle Open(const std::string& port) {
    KwpHandle h = nullptr;
    EXPECT_EQ(lib.open("BLX", port.c_str(), 1, 1, &h), 1);
    return h;
  }
  // n starts at 99, so a call that leaves the count untouched returns 99 bytes instead of "". The
  // tests that expect an empty string on failure would catch that.
  std::string Read(KwpHandle h, std::int32_t expect = 1) {
    std::uint8_t buf[pc::kStatusReadSize];
    std::uint32_t n = 99;
    EXPECT_EQ(lib.read(h, buf, sizeof buf, &n), expect);
    return {buf, buf + n};
  }
  PortLib lib;
};

TEST_F(PortLibrary, ReadsStatusAndDeviceIdAndResets) {
  ServedPrinter p;
  KwpHandle h = Open(p.port_name());
  ASSERT_NE(h, nullptr);
  const std::string status = Read(h);
  // rfind with position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(status.rfind("DJS:", 0), 0u);
  EXPECT_NE(status.find("INK:"), std::string::npos);

  const std::int32_t size = lib.device_id(h, nullptr, 0, nullptr);
  ASSERT_GT(size, 1);
  std::string id(static_cast<std::size_t>(size), '\0');
  std::uint64_t info[kKwpInfoWords] = {};
  // A buffer one byte short of the reported size is refused with 0. The exact size succeeds with
  // 1.
  EXPECT_EQ(lib.device_id(h, id.data(), static_cast<std::uint32_t>(size - 1), info), 0);
  EXPECT_EQ(lib.device_id(h, id.data(), static_cast<std::uint32_t>(size), info), 1);
  EXPECT_NE(id.find("MDL:BLX-7700C;"), std::string::npos);
  EXPECT_EQ(info[kKwpInfoIdLength], static_cast<std::uint64_t>(size - 1));
  EXPECT_EQ(info[kKwpInfoPortKind], static_cast<std::uint64_t>(kKwpPortSocket));
  EXPECT_EQ(info[kKwpInfoTcpPort], p.port());
  EXPECT_NE(info[kKwpInfoInkWarnings], 0u);
  // The next call reflects the changed fault, so the device ID is fetched again on each call
  // rather than kept from the first one.
  p.Control("fault no-ink-reports");
  EXPECT_EQ(lib.device_id(h, id.data(), static_cast<std::uint32_t>(size), info), 1);
  EXPECT_EQ(info[kKwpInfoInkWarnings], 0u);

  // Reset levels 2 and 10 are accepted and 99 is refused. Closing clears the caller's handle
  // through its address, and closing the now-null handle returns 0.
  EXPECT_EQ(lib.reset(h, 2), 1);
  EXPECT_EQ(lib.reset(h, 10), 1);
  EXPECT_EQ(lib.reset(h, 99), 0);
  EXPECT_EQ(lib.close(&h), 1);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(lib.close(&h), 0);
}

TEST_F(PortLibrary, WrittenRecordRequestIsAnsweredInTheStatus) {
  ServedPrinter p;
  KwpHandle h = Open(p.port_name());
  // The information record request: job header, then one bare sub-command 'r' 9.
  const std::uint8_t request[] = {0x1B, 0x4B, 0x04, 0,    0,   0, 0, 0,
                                  0x1B, 0x6D, 0x01, 0x00, 'r', 9, 0, 0};
  std::uint32_t written = 0;
  EXPECT_EQ(lib.write(h, request, sizeof request, &written), 1);
  EXPECT_EQ(written, sizeof request);
  const std::string status = Read(h);
  // The length argument is needed because the expected bytes contain a NUL, where a plain C string
  // would end.
  EXPECT_NE(status.find(std::string("DAT:r\x09\x00\x02\x14\x14", 10)), std::string::npos);

  // An unrecognised escape sequence is refused as a whole, with a written count of 0.
  const std::uint8_t garbage[] = {0x1B, 'Q', 0, 0};
  EXPECT_EQ(lib.write(h, garbage, sizeof garbage, &written), 0);
  EXPECT_EQ(written, 0u);
  lib.close(&h);
}

TEST_F(PortLibrary, RecordRequestMayBeWrittenInTwoPieces) {
  ServedPrinter p;
  KwpHandle h = Open(p.port_name());
  // The request's 12-byte prefix and its 4-byte record request, as two writes.
  const std::uint8_t prefix[] = {0x1B, 0x4B, 0x04, 0, 0, 0, 0, 0, 0x1B, 0x6D, 0x01, 0x00};
  const std::uint8_t record[] = {'r', 18, 0, 0};
  std::uint32_t written = 0;
  EXPECT_EQ(lib.write(h, prefix, sizeof prefix, &written), 1);
  // After only the prefix has been written, no record answer is reported yet.
  EXPECT_EQ(Read(h).find("DAT:"), std::string::npos);
  EXPECT_EQ(lib.write(h, record, sizeof record, &written), 1);
  // The literal is split after \x0a because a hex escape keeps consuming hex digits, and the
  // following B would otherwise be read into it.
  EXPECT_NE(Read(h).find(std::string("DAT:r\x12\x00\x0a"
                                     "BLX-7700C ",
                                     18)),
            std::string::npos);
  lib.close(&h);
}

// Each fault gets a fresh served printer. SCOPED_TRACE tags any failure with the fault's name.
// After a failed read the device-ID call also fails, and clearing the fault lets the next read
// succeed again.
TEST_F(PortLibrary, PrinterThatStopsAnsweringGivesAnErrorAfterTheTimeout) {
  const char* faults[] = {"fault no-answer", "fault stall"};
  for (const char* fault : faults) {
    SCOPED_TRACE(fault);
    ServedPrinter p;
    KwpHandle h = Open(p.port_name());
    p.Control(fault);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(h, -1), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(lib.device_id(h, nullptr, 0, nullptr), 0);
    p.Control("clear all");
    EXPECT_NE(Read(h).find("DBS:"), std::string::npos);  // the next call connects again
    lib.close(&h);
  }
}

// written starts at 5 so the check can see that the failing write resets it to 0. A file port
// opens and can be reset and closed, but it offers no reads, writes or device ID.
TEST_F(PortLibrary, FilePortHasNoStatus) {
  for (const char* name : {"FILE:", "file:", "file:/dev/null"}) {
    SCOPED_TRACE(name);
    KwpHandle h = Open(name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Read(h, 0), "");
    std::uint32_t written = 5;
    const std::uint8_t b[] = {1};
    EXPECT_EQ(lib.write(h, b, 1, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(lib.device_id(h, nullptr, 0, nullptr), 0);
    EXPECT_EQ(lib.reset(h, 2), 1);
    EXPECT_EQ(lib.close(&h), 1);
  }
}

// Malformed names and bad arguments give 0. A well-formed name whose printer cannot be reached
// gives -1 and leaves the handle null.
TEST_F(PortLibrary, OpenRefusesBadNamesAndUnreachablePrinters) {
  KwpHandle h = nullptr;
  const char* bad[] = {"",
                       "LPT1:",
                       "socket://",
                       "socket://host",
                       "socket://:9100",
                       "socket://127.0.0.1:0",
                       "socket://127.0.0.1:70000",
                       "socket://h:12x"};
  for (const char* name : bad) EXPECT_EQ(lib.open("BLX", name, 1, 1, &h), 0) << name;
  EXPECT_EQ(lib.open("BLX", "FILE:", 3, 1, &h), 0);
  EXPECT_EQ(lib.open("BLX", nullptr, 1, 1, &h), 0);
  EXPECT_EQ(lib.open("BLX", "FILE:", 1, 1, nullptr), 0);
  std::uint16_t closed_port = 0;
  {
    // The inner scope destroys the served printer, so its port number is known but nothing listens
    // on it any more.
    ServedPrinter gone;
    closed_port = gone.port();
  }
  const std::string name = "socket://127.0.0.1:" + std::to_string(closed_port);
  EXPECT_EQ(lib.open("BLX", name.c_str(), 2, 0, &h), -1);
  EXPECT_EQ(h, nullptr);
  std::uint32_t n = 0;
  std::uint8_t buf[8];
  // A null handle is refused with 0 rather than -1.
  EXPECT_EQ(lib.read(nullptr, buf, sizeof buf, &n), 0);
  EXPECT_EQ(lib.reset(nullptr, 0), 0);
}

}  // namespace
}  // namespace vtx52::printer
