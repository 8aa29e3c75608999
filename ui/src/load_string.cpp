// LoadOneString2: a device information text into a caller's fixed buffer, always terminated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vtx52/difm.h"
#include "vtx52/ui/property_sheets.h"

VTX52_EXPORT std::int32_t LoadOneString2(DifmHandle handle, std::uint32_t number, void* buffer,
                                         std::uint32_t bytes) {
  if (buffer == nullptr) return 0;
  std::memset(buffer, 0, bytes);
  std::uint32_t length = 0;
  if (DifmGetRealDataStr(handle, number, nullptr, &length) == 0) return 0;
  std::vector<std::uint8_t> text(length + 2, 0);
  if (DifmGetRealDataStr(handle, number, text.data(), &length) == 0) return 0;
  // Whole UTF-16 units only, and one zero unit always left at the end.
  if (bytes < 2) return 0;
  const std::uint32_t room = (bytes - 2) & ~1u;
  std::memcpy(buffer, text.data(), std::min(room, length & ~1u));
  return 1;
}
