// Finding, checking and loading the device information file into a handle.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "handle.h"
#include "vtx52/bytes.h"
#include "vtx52/message.h"

namespace vtx52::devinfo {
namespace {

// The one text that cannot come from the file, since it reports that the file is unusable.
constexpr char kFailureCaption[] = "Brightlane BLX-7700C";
constexpr char kFailureText[] =
    "Failed to read or write the printer driver information. Please restart Windows.";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The library's own path with its final extension replaced by "dif": libvtx52di.so lies beside
// libvtx52di.dif. VTX52_DIF_PATH names another file, for tests and for trying out data.
std::string DataFilePath() {
  if (const char* over = std::getenv("VTX52_DIF_PATH"); over != nullptr && *over != '\0')
    return over;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DifmMapper), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + ".dif";
}

std::optional<std::uint64_t> FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(f);
  if (size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

// Reads exactly `size` bytes at `offset`; anything less is a failed read.
std::optional<std::vector<std::uint8_t>> ReadExact(std::FILE* f, std::uint64_t fileSize,
                                                   std::uint64_t offset, std::uint64_t size) {
  if (size == 0 || offset > fileSize || size > fileSize - offset) return std::nullopt;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  if (std::fread(out.data(), 1, out.size(), f) != out.size()) return std::nullopt;
  return out;
}

bool IdentificationAccepted(std::FILE* f, std::uint64_t fileSize, const dif::Header& h) {
  if (h.idLength > dif::kMaxIdLength) return false;
  const auto block = ReadExact(f, fileSize, h.idOffset, h.idLength);
  return block && dif::IdBlockAccepted(*block);
}

// Loads each selected section; the read of the highest selected one decides success.
bool LoadSections(std::FILE* f, std::uint64_t fileSize, const dif::Header& h, std::uint16_t flags,
                  DifmFile& out) {
  bool ok = true;
  for (std::size_t i = 0; i < dif::kSectionCount; ++i) {
    if ((flags & (1u << i)) == 0) continue;
    out.sections[i] = ReadExact(f, fileSize, h.sections[i].offset, h.sections[i].size);
    ok = out.sections[i].has_value();
  }
  return ok;
}

std::uint32_t CountKeyedPapers(dif::Bytes section) {
  std::uint32_t n = 0;
  const std::uint32_t records = dif::PaperRecordCount(section);
  for (std::uint32_t i = 0; i < records; ++i)
    if (LoadLe32(dif::PaperRecordAt(section, i).data() + 4) != 0) ++n;
  return n;
}

}  // namespace
}  // namespace vtx52::devinfo

using namespace vtx52::devinfo;

VTX52_EXPORT DifmHandle DifmMapper(std::uint16_t flags, const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const std::string path = DataFilePath();
  if (path.empty()) return nullptr;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  const auto fileSize = FileSize(file.get());
  if (!fileSize) return nullptr;
  const auto headerBytes = ReadExact(file.get(), *fileSize, 0, vtx52::dif::kHeaderSize);
  if (!headerBytes) return nullptr;
  const auto header =
      vtx52::dif::ParseHeader(std::span<const std::uint8_t, vtx52::dif::kHeaderSize>(
          headerBytes->data(), vtx52::dif::kHeaderSize));
  if (!IdentificationAccepted(file.get(), *fileSize, header)) {
    vtx52::ShowMessage(kFailureCaption, kFailureText, vtx52::kMbIconError);
    return nullptr;
  }
  auto handle = std::make_unique<DifmFile>();
  if (!LoadSections(file.get(), *fileSize, header, flags, *handle)) return nullptr;
  MeasureDirectories(*handle);
  handle->paperCount = CountKeyedPapers(SectionOf(handle.get(), vtx52::dif::kPapers));
  return handle.release();
}

VTX52_EXPORT std::int32_t DifmUnMapper(std::uint16_t /*flags*/, DifmHandle handle) {
  // Everything loaded is released whatever the flags, so no section can outlive its handle.
  if (handle == nullptr) return 0;
  delete handle;
  return 1;
}
