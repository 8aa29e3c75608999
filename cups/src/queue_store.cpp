// Reading a queue's entry from the package's printer store without creating the store.
#include "vtx52/cups/queue_store.h"

namespace vtx52::cups {

std::optional<platform::PrinterHandle> OpenStorePrinter(const std::string& queue,
                                                        std::filesystem::path state_dir) {
  if (state_dir.empty()) state_dir = platform::DefaultStateDir();
  std::error_code ec;
  if (!std::filesystem::exists(state_dir / "spooler.db", ec)) return std::nullopt;
  platform::SpoolerOptions options;
  options.state_dir = state_dir;
  auto store = platform::Spooler::Open(options);
  if (!store) return std::nullopt;
  return store->OpenPrinter(queue, platform::Access::kUse);
}

}  // namespace vtx52::cups
