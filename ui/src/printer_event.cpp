// DrvPrinterEvent: installation, connection and the events that need nothing.
#include "vtx52/ui/printer_event.h"

#include <mutex>
#include <optional>

#include "install_printer.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::ui {
namespace {

using platform::Access;
using platform::Spooler;

std::optional<Spooler> DefaultSpooler() {
  return Spooler::Open(platform::SpoolerOptions{});
}

// The first connection in a process reads the printer's information once, which brings the
// printer's settings to this machine; later ones have nothing to do.
bool AddConnection(const char* printer_name) {
  static std::mutex mutex;
  static bool done = false;
  std::lock_guard lock(mutex);
  if (done) return false;
  auto spooler = DefaultSpooler();
  if (!spooler) return false;
  auto printer = spooler->OpenPrinter(printer_name, Access::kUse);
  if (!printer) return false;
  printer->GetInfo();
  done = true;
  return true;
}

}  // namespace

bool InitializePrinter(Spooler& store, const std::string& printer_name) {
  try {
    auto admin = store.OpenPrinter(printer_name, Access::kAdminister);
    auto reader = store.OpenPrinter(printer_name, Access::kUse);
    if (!admin || !reader) return false;
    return InstallPrinter(*admin, *reader);
  } catch (...) {
    return false;  // nothing may escape into the caller
  }
}

}  // namespace vtx52::ui

VTX52_EXPORT std::int32_t DrvPrinterEvent(const char* printer_name, std::int32_t event,
                                          std::uint32_t /*flags*/, std::intptr_t /*param*/) {
  try {
    if (event == kPrinterEventInitialize) {
      auto store = vtx52::ui::DefaultSpooler();
      return printer_name && store && vtx52::ui::InitializePrinter(*store, printer_name) ? 1 : 0;
    }
    if (event == kPrinterEventAddConnection)
      return printer_name && vtx52::ui::AddConnection(printer_name) ? 1 : 0;
    return 1;
  } catch (...) {
    return 0;  // nothing may escape into the caller
  }
}
