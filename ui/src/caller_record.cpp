// Reading a caller's job settings record no further than it declares.
#include "caller_record.h"

#include <algorithm>

#include "vtx52/bytes.h"
#include "vtx52/records.h"

namespace vtx52::ui::detail {

std::size_t CopyCallerRecord(const void* record, settings::DevmodeSpan dest) {
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  const std::size_t declared = std::size_t{LoadLe16(bytes + DevmodeView::k_dmSize)} +
                               LoadLe16(bytes + DevmodeView::k_dmDriverExtra);
  const std::size_t n = std::min(declared, kDevmodeSize);
  std::fill(std::copy_n(bytes, n, dest.begin()), dest.end(), std::uint8_t{0});
  return n;
}

}  // namespace vtx52::ui::detail
