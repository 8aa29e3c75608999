// Diagnostic output: the job-long line logs written as bitmaps at close, and the plane dump.
#include "line_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vtx52/bytes.h"

namespace vtx52::cc {
namespace {

// Reserve grows a log in whole blocks of this many rows: row 5000 gives (5000 / 5000 + 1) × 5000 =
// 10000 rows.
constexpr std::uint64_t kRowsPerBlock = 5000;
// Rows are counted against this cap in bytes, so a wider line gets fewer rows: a width of 1000 has
// 3000-byte rows and stops near 178956 rows.
constexpr std::uint64_t kMaxLogBytes = 512ull << 20;  // a log stops growing here
constexpr int kMaxLogNumber = 999;
// Indexed by LogKind.
const char* const kLogNames[3] = {"MccIniRGB", "MccLutRGB", "MccRltCMYK"};

// Grows the store in blocks of 5000 rows until `row` fits; false past the cap.
bool Reserve(LineLog& log, std::size_t width, std::uint64_t row) {
  // Once the cap is hit the log drops every later row, even one that would land in rows already
  // allocated.
  if (log.full) return false;
  // The first row fixes width and row size for the job; rows are padded to a multiple of 4 bytes,
  // as 24-bit bitmap rows are, so width 5 gives 15 + 3 = 18, masked to 16.
  if (log.rowBytes == 0) {
    log.width = width;
    log.rowBytes = (3 * width + 3) & ~std::size_t{3};
  }
  if (row < log.rowsAllocated) return true;
  const std::uint64_t rows = (row / kRowsPerBlock + 1) * kRowsPerBlock;
  // Comparing by division keeps rows × rowBytes from overflowing.
  if (rows > kMaxLogBytes / log.rowBytes) {
    log.full = true;
    return false;
  }
  // New rows are zero, so lines never appended show as black in the bitmap.
  log.rows.resize(rows * log.rowBytes, 0);
  log.rowsAllocated = rows;
  return true;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure so the loop cannot spin forever.
    if (w <= 0) return false;
    p += w, n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Makes `path` and its missing parents private folders. Existing folders are left as they are.
void MakeDirs(const std::string& path) {
  // Each prefix ending at a slash, and the whole path, is made in turn; mkdir errors are ignored
  // because OpenLogDir checks the result. For "a/b" this makes "a" then "a/b".
  for (std::size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') ::mkdir(path.substr(0, at).c_str(), 0700);
}

// Opens sub-folder `sub` of the log root, made if missing; -1 unless it is a real folder of
// this user that nobody else can write to.
int OpenLogDir(const char* sub) {
  const std::string dir = LogRoot() + "/" + sub;
  MakeDirs(dir);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // Only a folder owned by the effective user with no group or other write bit is kept.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & 022))
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A 62-byte header: the 14-byte file header, the 40-byte info header and two 4-byte palette
// entries, with the pixels starting at offset 62. 2834 pixels a metre is 72 dpi.
std::vector<std::uint8_t> BitmapHeader(std::uint32_t width, std::uint64_t rows, std::size_t data) {
  std::vector<std::uint8_t> h(62, 0);
  h[0] = 'B', h[1] = 'M';
  // data is at most the 512 MiB cap, so the size fits 32 bits.
  StoreLe32(&h[2], static_cast<std::uint32_t>(62 + data));
  StoreLe32(&h[10], 62);
  StoreLe32(&h[14], 40);
  StoreLe32(&h[18], width);
  StoreLe32(&h[22], static_cast<std::uint32_t>(-static_cast<std::int64_t>(rows)));  // top-down
  StoreLe16(&h[26], 1);
  StoreLe16(&h[28], 24);
  StoreLe32(&h[34], static_cast<std::uint32_t>(data));
  StoreLe32(&h[38], 2834);
  StoreLe32(&h[42], 2834);
  h[54] = h[55] = h[56] = 255;  // white, then zero
  return h;
}

// Creates the first free name NNN of 000..999; stops at any error other than "exists".
void WriteLog(int dir, const LineLog& log, const char* base) {
  // Only rows up to rowsUsed are written, not the whole allocated block.
  const std::size_t data = static_cast<std::size_t>(log.rowsUsed) * log.rowBytes;
  const std::vector<std::uint8_t> header =
      BitmapHeader(static_cast<std::uint32_t>(log.width), log.rowsUsed, data);
  for (int n = 0; n <= kMaxLogNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.bmp", base, n);
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes an existing name fail with EEXIST, so the next number is tried; past 999
    // nothing is written.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return;
    const bool ok =
        WriteAll(fd, header.data(), header.size()) && WriteAll(fd, log.rows.data(), data);
    ::close(fd);
    // A partly written file is removed.
    if (!ok) ::unlinkat(dir, name, 0);
    return;
  }
}

}  // namespace

std::string LogRoot() {
  const char* own = std::getenv("VTX52_LOG_DIR");
  if (own && *own) return own;
  const char* state = std::getenv("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only when it is an absolute path; with no usable HOME the root is
  // relative to the working folder.
  if (state && state[0] == '/') return std::string(state) + "/vtx52";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/state/vtx52";
}

void AppendLog(Mcc4Context& c, const LineSetup& s, LogKind kind) {
  LineLog& log = c.logs[kind];
  if (s.width == 0 || !Reserve(log, s.width, s.lineNumber)) return;
  // Rows are placed by line number, so lines may arrive in any order and a repeated number
  // overwrites its row.
  std::uint8_t* out = &log.rows[s.lineNumber * log.rowBytes];
  const std::size_t cap = c.capacity;
  // A line wider than the first is clipped; a narrower one leaves the rest of its row as it was.
  const std::size_t n = std::min(s.width, log.width);
  for (std::size_t x = 0; x < n; ++x, out += 3) {
    if (kind != kLogSeparated) {
      // Bitmap pixels are stored blue, green, red.
      out[0] = c.rgb[2 * cap + x], out[1] = c.rgb[cap + x], out[2] = c.rgb[x];
      continue;
    }
    const std::uint8_t* sep = c.separated.data();
    // k is the last plane: black in four planes, the only plane in one; each colour is shown as
    // 255 − ink − k, floored at 0.
    const int k = sep[(c.planes - 1) * cap + x];
    auto left = [&](int ink) { return static_cast<std::uint8_t>(std::max(0, 255 - ink - k)); };
    if (c.planes == 1) {
      out[0] = out[1] = out[2] = left(0);
      continue;
    }
    out[2] = left(sep[x]), out[1] = left(sep[cap + x]), out[0] = left(sep[2 * cap + x]);
  }
  log.rowsUsed = std::max<std::uint64_t>(log.rowsUsed, s.lineNumber + 1ull);
}

void WriteLogs(const Mcc4Context& c) {
  bool any = false;
  for (const LineLog& log : c.logs) any = any || log.rowsUsed > 0;
  if (!any) return;
  // The folder is opened only when some log has rows.
  const int dir = OpenLogDir("logbmp");
  if (dir < 0) return;
  for (int k = 0; k < 3; ++k)
    if (c.logs[k].rowsUsed > 0) WriteLog(dir, c.logs[k], kLogNames[k]);
  ::close(dir);
}

void DumpPlanes(const Mcc4Context& c, const LineSetup& s) {
  const int dir = OpenLogDir("bmpout");
  if (dir < 0) return;
  static const char* const kNames[3] = {"RGBData_R.txt", "RGBData_G.txt", "RGBData_B.txt"};
  for (int p = 0; p < 3; ++p) {
    // O_TRUNC means each call replaces the files, so only the last dumped line remains; the bytes
    // are raw plane values and write failures are ignored.
    const int fd =
        ::openat(dir, kNames[p], O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    WriteAll(fd, &c.rgb[p * c.capacity], s.width);
    ::close(fd);
  }
  ::close(dir);
}

}  // namespace vtx52::cc
