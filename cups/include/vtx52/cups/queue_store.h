// The package's own printer store as the CUPS side reads it: a queue's entry by name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vtx52/platform/spooler.h"

namespace vtx52::cups {

// The queue's entry in the store at `state_dir` (empty: the default store), opened for use, when
// the store exists and has it. The store is only read: a missing store is not created.
std::optional<platform::PrinterHandle> OpenStorePrinter(const std::string& queue,
                                                        std::filesystem::path state_dir);

}  // namespace vtx52::cups
