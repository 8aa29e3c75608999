// The service's hold on a printer's port: a connection the printer closed while it was idle is
// replaced without the caller seeing a failure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "printer_port.h"
#include "server_fixture.h"

namespace vtx52::printer {
namespace {

using namespace testing;

TEST(ServicePrinterPort, IdleConnectionClosedByThePrinterIsReplaced) {
  ::setenv("VTX52PC_TIMEOUT_MS", "600", 1);
  ServedPrinter printer;  // closes status sessions silent for 2 s
  statusd::PrinterPort port("BLX", printer.port_name());
  ASSERT_EQ(port.ReadStatus().code, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  const auto again = port.ReadStatus();
  EXPECT_EQ(again.code, 2) << std::string(again.text.begin(), again.text.end());
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  EXPECT_TRUE(port.Reset(10));
  ::unsetenv("VTX52PC_TIMEOUT_MS");
}

}  // namespace
}  // namespace vtx52::printer
