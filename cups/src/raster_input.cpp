// Taking the filter's raster from standard input into a file, one page at a time.
#include "vtx52/cups/raster_input.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vtx52::cups {
namespace {

// The raster reader's source: every byte it reads from the input is written to the copy.
struct Tee {
  int in = -1;
  int out = -1;
  std::uint64_t total = 0;
  std::uint64_t max_total = 0;
  bool ended = false;  // a read found the end of the input
  std::string error;
};

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

ssize_t ReadAndKeep(void* context, unsigned char* buffer, std::size_t length) {
  auto& t = *static_cast<Tee*>(context);
  if (!t.error.empty()) return -1;
  ssize_t n;
  do n = ::read(t.in, buffer, length);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    t.error = std::string("cannot read the raster: ") + std::strerror(errno);
    return -1;
  }
  if (n == 0) t.ended = true;
  t.total += static_cast<std::uint64_t>(n);
  if (t.total > t.max_total) {
    t.error = "the raster is larger than " + std::to_string(t.max_total >> 20) + " MiB";
    return -1;
  }
  if (!WriteAll(t.out, buffer, static_cast<std::size_t>(n))) {
    t.error = std::string("cannot keep the raster: ") + std::strerror(errno);
    return -1;
  }
  return n;
}

// Why a page header cannot be taken, or empty.
std::string CheckPage(const cups_page_header2_t& h, int page, const RasterInputLimits& limits) {
  const std::string which = "page " + std::to_string(page) + ": ";
  if (h.cupsBytesPerLine == 0 || h.cupsHeight == 0) return which + "the page is empty";
  if (h.cupsBytesPerLine > limits.max_line_bytes)
    return which + "lines of " + std::to_string(h.cupsBytesPerLine) + " bytes are too long";
  const std::uint64_t bytes = std::uint64_t{h.cupsBytesPerLine} * h.cupsHeight;
  if (bytes > limits.max_page_bytes)
    return which + std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) +
           " pixels are more than a page may hold";
  return {};
}

}  // namespace

RasterInputCopy CopyRasterInput(int in_fd, const std::filesystem::path& to,
                                const RasterInputLimits& limits) {
  RasterInputCopy result;
  Tee tee;
  tee.in = in_fd;
  tee.max_total = limits.max_total_bytes;
  tee.out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (tee.out < 0) {
    result.error = "cannot create " + to.string() + ": " + std::strerror(errno);
    return result;
  }
  cups_raster_t* r = cupsRasterOpenIO(ReadAndKeep, &tee, CUPS_RASTER_READ);
  cups_page_header2_t h{};
  std::vector<unsigned char> line;
  bool any_page = false;
  // The raster reader says "no header" at the end of the input and at a damaged header alike;
  // only the end of the input, with nothing read while looking for the header, is a clean end.
  bool damaged_header = false;
  while (r != nullptr && tee.error.empty()) {
    const std::uint64_t before_header = tee.total;
    if (cupsRasterReadHeader2(r, &h) == 0) {
      damaged_header = any_page && (!tee.ended || tee.total != before_header);
      break;
    }
    any_page = true;
    if (auto why = CheckPage(h, result.pages + 1, limits); !why.empty()) {
      tee.error = why;
      break;
    }
    line.resize(h.cupsBytesPerLine);
    std::uint32_t y = 0;
    while (y < h.cupsHeight && cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine) != 0) ++y;
    if (y < h.cupsHeight) break;  // cut short: the page source says so
    ++result.pages;
  }
  if (r != nullptr) cupsRasterClose(r);
  result.bytes = tee.total;
  const bool closed = ::close(tee.out) == 0;
  if (!tee.error.empty())
    result.error = tee.error;
  else if (!closed)
    result.error = "cannot keep the raster: " + std::string(std::strerror(errno));
  else if (!any_page)
    result.error = "the input is not CUPS raster, or holds no page";
  else if (damaged_header)
    result.error = "bytes after page " + std::to_string(result.pages) + " are not a page header";
  result.ok = result.error.empty();
  return result;
}

}  // namespace vtx52::cups
