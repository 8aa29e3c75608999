// Chooses the page source of a file by its first bytes, never by its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "sources.h"

namespace vtx52::engine {

// The default for sources that cannot render part of a page: it reports why and yields nothing.
std::optional<RegionPixels> PageSource::RenderRegion(int, double, double, RECTL,
                                                     std::string* error) {
  if (error) *error = "this page cannot be rendered by region";
  return std::nullopt;
}
// By default no ink bounds are known.
std::optional<RECTL> PageSource::InkBounds(int, double, double) {
  return std::nullopt;
}
std::optional<ImagePixels> PageSource::DecodeImage(int, std::string* error) {
  if (error) *error = "this page is not an image";
  return std::nullopt;
}

namespace sources {

// A region must start at non-negative coordinates and be non-empty; its right and bottom edges are
// not compared with the page size here.
bool RegionUsable(const RECTL& region, double dpi_x, double dpi_y, int page, std::string* error) {
  // Negated, so that a NaN fails as well.
  if (!(dpi_x > 0 && dpi_y > 0)) {
    if (error)
      *error = "page " + std::to_string(page + 1) + " cannot be drawn without a resolution";
    return false;
  }
  if (region.left >= 0 && region.top >= 0 && region.left < region.right &&
      region.top < region.bottom)
    return true;
  if (error)
    *error = "the region (" + std::to_string(region.left) + ", " + std::to_string(region.top) +
             ") - (" + std::to_string(region.right) + ", " + std::to_string(region.bottom) +
             ") does not lie inside page " + std::to_string(page + 1);
  return false;
}

std::optional<RegionPixels> AllocatePixels(std::int64_t width, std::int64_t height, bool white) {
  constexpr std::int64_t kMaxBytes = std::int64_t{1} << 30;
  // Totals are capped at 1 GiB, and the test divides rather than multiplies so width * height * 4
  // cannot overflow: 16384 x 16384 passes, since 2^30 / 4 / 16384 = 16384, using exactly 2^30
  // bytes.
  if (width <= 0 || height <= 0 || width > kMaxBytes / 4 / height) return std::nullopt;
  const std::size_t bytes = static_cast<std::size_t>(4 * width * height);
  // nothrow turns an allocation failure into a null buffer and so into nullopt.
  std::shared_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
  if (!buffer) return std::nullopt;
  // Without white the bytes are left as allocated.
  if (white) std::memset(buffer.get(), 0xFF, bytes);
  RegionPixels p;
  p.data = buffer.get();
  // The aliasing constructor shares the buffer's ownership under a void pointer, so data stays
  // valid while any holder of owner lives.
  p.owner = std::shared_ptr<void>(buffer, buffer.get());
  p.stride = static_cast<std::int32_t>(4 * width);
  p.width = static_cast<std::int32_t>(width);
  p.height = static_cast<std::int32_t>(height);
  return p;
}

}  // namespace sources

namespace {

using Opener = std::unique_ptr<PageSource> (*)(const std::filesystem::path&, std::string*);
struct Magic {
  std::string_view bytes;
  Opener open;
};
// Matched at the file's first byte, in table order; each raster signature also appears with its
// bytes reversed.
constexpr Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n", sources::OpenPng}, {"\xFF\xD8\xFF", sources::OpenJpeg},
    {"RaS2", sources::OpenCupsRaster},       {"2SaR", sources::OpenCupsRaster},
    {"RaS3", sources::OpenCupsRaster},       {"3SaR", sources::OpenCupsRaster},
    {"RaSt", sources::OpenCupsRaster},       {"tSaR", sources::OpenCupsRaster},
};
// A PDF header may follow some leading bytes; readers look for it in the first kilobyte.
constexpr std::size_t kPdfHeaderWindow = 1024;

}  // namespace

std::unique_ptr<PageSource> OpenPageSource(const std::filesystem::path& path, std::string* error) {
  // Every failure message is prefixed with the path.
  const auto fail = [&](const std::string& why) -> std::unique_ptr<PageSource> {
    if (error) *error = path.string() + ": " + why;
    return nullptr;
  };
  // Without O_NONBLOCK, opening a pipe would wait for a writer; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::string("cannot be opened (") + std::strerror(errno) + ")");
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  // errno is captured before anything else can change it.
  const std::string stat_error = stated ? "" : std::strerror(errno);
  // The sources read a document again from its start, which a pipe or a device cannot do.
  if (!stated || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!stated) return fail("cannot be read (" + stat_error + ")");
    if (S_ISDIR(st.st_mode)) return fail("is a directory, not a document");
    return fail(
        "is not a regular file (a pipe or a device can be read only once); save the document to "
        "a file and print that");
  }
  // Reads up to the window's size, resuming after short reads and EINTR; a read of 0 bytes means
  // the end of the file.
  std::string head(kPdfHeaderWindow, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int why = errno;
      ::close(fd);
      return fail(std::string("cannot be read (") + std::strerror(why) + ")");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Trimmed to the bytes actually read, so a short file cannot match on trailing zeros.
  head.resize(got);
  for (const auto& m : kMagics)
    if (head.compare(0, m.bytes.size(), m.bytes) == 0) return m.open(path, error);
  // Signatures win over PDF; the PDF header may sit anywhere in the window. The descriptor is
  // already closed, since each opener reopens the path itself.
  if (head.find("%PDF-") != std::string::npos) return sources::OpenPdf(path, error);
  // An empty file and an unknown one get different messages.
  if (error)
    *error = path.string() + (head.empty()
                                  ? ": the file is empty"
                                  : ": unsupported file type (not PDF, PNG, JPEG or CUPS raster)");
  return nullptr;
}

}  // namespace vtx52::engine
