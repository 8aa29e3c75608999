// Resetting the printer's port after a deleted job had sent data, through the port library that
// lies in the driver's directory.
#include <dlfcn.h>

#include <filesystem>

#include "port_record.h"
#include "vtx52/portlib.h"

namespace vtx52::langmon {

bool ResetPrinterPort(const PortRecord& record) {
  if (!record.printer) return false;
  const auto driver = record.printer->GetDriver();
  if (!driver) return false;
  const std::filesystem::path driver_path(driver->driver_path);
  // Never through the loader's search path, where another library could win.
  if (!driver_path.is_absolute()) return false;
  const auto path = driver_path.parent_path() / pc::kLibraryName;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  const auto open = reinterpret_cast<pc::OpenPortFn>(::dlsym(module, "KWPOpenPort"));
  const auto close = reinterpret_cast<pc::ClosePortFn>(::dlsym(module, "KWPClosePort"));
  const auto reset = reinterpret_cast<pc::ResetPortFn>(::dlsym(module, "KWPResetPort"));
  bool done = false;
  if (open && close && reset) {
    KwpHandle port = nullptr;
    if (open(record.printer_name.c_str(), record.port_name.c_str(), 2, 0, &port) == 1) {
      done = reset(port, 2) == 1;
      close(&port);
    }
  }
  ::dlclose(module);
  return done;
}

}  // namespace vtx52::langmon
