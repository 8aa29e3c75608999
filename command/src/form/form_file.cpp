// Form file head and the checked walk over a recorded job.
#include "form_file.h"

#include <algorithm>

#include "vtx52/bytes.h"
#include "vtx52/utf16.h"

namespace vtx52::command {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A page setup command is the 4-byte command head followed by the page setup block; CheckMinimum
// holds a 'p' command to exactly this size.
constexpr std::size_t kPageSetupCommand = 4 + kPageSetupSize;
constexpr std::size_t kMinRasterHeader = 16;  // plane text and byte count
constexpr std::size_t kMinEnd = 8;            // value, type and flag byte
constexpr std::size_t kMinCount = 6;          // e and E: a 16-bit count

std::string At(std::size_t offset) {
  return " at offset " + std::to_string(offset);
}

// The size the command at `at` declares, or an error when its length fields are cut off. All
// sums are 64-bit, so no length can wrap.
std::optional<std::uint64_t> DeclaredSize(std::span<const std::uint8_t> f, std::size_t at,
                                          std::string& error) {
  // `left` is the number of bytes from `at` to the file's end. Callers keep `at + 1` inside the
  // file, so the letter byte can always be read.
  const std::uint64_t left = f.size() - at;
  const auto need = [&](std::uint64_t n) {
    if (n <= left) return true;
    error = std::string("command '") + static_cast<char>(f[at + 1]) + "'" + At(at) +
            " runs past the end of the file";
    return false;
  };
  const char letter = static_cast<char>(f[at + 1]);
  std::uint64_t size = 0;
  // 'F' carries a 32-bit length of what follows its 8-byte head. A value of 100 gives a command of
  // 108 bytes.
  if (letter == 'F') {
    if (!need(8)) return std::nullopt;
    size = 8 + std::uint64_t{LoadLe32(&f[at + 2])};
  } else if (letter == 'm') {
    if (!need(4)) return std::nullopt;
    const std::uint16_t subs = LoadLe16(&f[at + 2]);
    size = 4;
    for (std::uint16_t i = 0; i < subs; ++i) {
      if (!need(size + 4)) return std::nullopt;
      size += 4 + std::uint64_t{LoadBe16(&f[at + size + 2])};
    }
  } else {
    // Every other letter has a 16-bit length of what follows the 4-byte head. `need` proves only
    // that the length fields are present; CommandSize checks the whole command.
    if (!need(4)) return std::nullopt;
    size = 4 + std::uint64_t{LoadLe16(&f[at + 2])};
  }
  return size;
}

// The size of the command at `at`, or an error: checked against the bytes that are left, so no
// length in the file can move the walk outside it or keep it still.
std::optional<std::uint64_t> CommandSize(std::span<const std::uint8_t> f, std::size_t at,
                                         std::string& error) {
  // Every declared size is at least 4, so each accepted command moves the walk forward.
  const auto size = DeclaredSize(f, at, error);
  if (!size) return std::nullopt;
  if (*size > f.size() - at) {
    error = std::string("command '") + static_cast<char>(f[at + 1]) + "'" + At(at) +
            " runs past the end of the file";
    return std::nullopt;
  }
  return size;
}

// The smallest size each command must have for the fields the walk reads.
bool CheckMinimum(char letter, std::uint64_t size, std::size_t at, std::string& error) {
  struct Rule {
    char letter;
    std::uint64_t min, max;
  };
  // 'p' must have exactly one size. The other listed letters have only a floor, and letters not
  // listed pass with any size.
  static constexpr Rule kRules[] = {{'p', kPageSetupCommand, kPageSetupCommand},
                                    {'u', kMinRasterHeader, ~std::uint64_t{0}},
                                    {'s', kMinEnd, ~std::uint64_t{0}},
                                    {'e', kMinCount, ~std::uint64_t{0}},
                                    {'E', kMinCount, ~std::uint64_t{0}}};
  for (const auto& r : kRules) {
    if (r.letter != letter) continue;
    if (size >= r.min && size <= r.max) return true;
    error = std::string("command '") + letter + "'" + At(at) + " has the wrong size (" +
            std::to_string(size) + " bytes)";
    return false;
  }
  return true;
}

// Walks the file once from the end of its head. Step frames each command and queues it for
// sending, raster data gets a FormBlock, and Note builds the pages from the setup, header, blank,
// feed and end commands.
class Walker {
 public:
  explicit Walker(std::span<const std::uint8_t> f) : f_(f) {}

  FormWalkResult Run();

 private:
  bool Step(std::size_t& at);
  void Note(char letter, std::span<const std::uint8_t> cmd, std::size_t at);
  FormPage* Current() { return open_ ? &walk_.pages.back() : nullptr; }

  std::span<const std::uint8_t> f_;
  FormWalk walk_;
  std::string error_;
  bool open_ = false;       // a form page is open
  bool sawHeader_ = false;  // its first raster block header was seen
  bool ended_ = false;      // the job-end command was reached
};

void Walker::Note(char letter, std::span<const std::uint8_t> cmd, std::size_t at) {
  // A setup command opens a new page and clears sawHeader_, so that page's own first raster header
  // supplies its plane text.
  if (letter == 'p') {
    FormPage page;
    page.setupAt = at;
    page.setup = PageSetupBlock(cmd.subspan(4, kPageSetupSize));
    page.number = page.setup.formNumber();
    walk_.pages.push_back(std::move(page));
    open_ = true;
    sawHeader_ = false;
    return;
  }
  FormPage* page = Current();
  if (letter == 's') {
    // Byte 6 is the flag of an 's' command; it is present because 's' is at least 8 bytes. Flag 2
    // ends the job and keeps the last page's number, and flag 1 closes the page.
    if (cmd[6] == 2) {
      if (!walk_.pages.empty()) walk_.lastNumber = walk_.pages.back().number;
      ended_ = true;
    }
    if (cmd[6] == 1) open_ = false;
    return;
  }
  // Commands outside an open page are still sent, but they join no page.
  if (page == nullptr) return;
  if (letter == 'u') {
    // The header's last four bytes, big-endian, give the plane block size, and bytes 4 to 11 hold
    // the plane order text. Both lie inside the 16-byte minimum.
    const std::uint32_t bytes = LoadBe32(cmd.data() + cmd.size() - 4);
    page->stretches.push_back({std::nullopt, 0, 0, bytes});
    if (!sawHeader_) {
      std::copy_n(cmd.begin() + 4, 8, page->planes.begin());
      page->blockBytes = bytes;
      sawHeader_ = true;
    }
  } else if (letter == 'E') {
    // 'E' counts blank blocks and 'e' counts fed lines, each as a big-endian 16-bit value at
    // offset 4.
    page->stretches.push_back({std::nullopt, LoadBe16(cmd.data() + 4), 0});
  } else if (letter == 'e') {
    page->stretches.push_back({std::nullopt, 0, LoadBe16(cmd.data() + 4)});
  }
}

bool Walker::Step(std::size_t& at) {
  if (f_[at] != kEsc) {
    error_ = "byte " + std::to_string(f_[at]) + At(at) + " does not start a command";
    return false;
  }
  // The letter byte must exist before any size is read.
  if (f_.size() - at < 2) {
    error_ = "the file ends inside a command" + At(at);
    return false;
  }
  const char letter = static_cast<char>(f_[at + 1]);
  const auto size = CommandSize(f_, at, error_);
  if (!size || !CheckMinimum(letter, *size, at, error_)) return false;
  const auto cmd = f_.subspan(at, static_cast<std::size_t>(*size));
  // Every command goes on the send list in file order, including commands that lie outside a page.
  walk_.send.push_back(cmd);
  at += cmd.size();
  // A raster data command is followed in the file by a column count block that belongs to no
  // command and is skipped, never sent. The FormBlock records the data after the 8-byte ('F') or
  // 4-byte ('f') head, and the offset of those counts.
  if (letter == 'f' || letter == 'F') {
    if (f_.size() - at < kFormCountBlockBytes) {
      error_ = "the column counts of the raster block" + At(at - cmd.size()) + " are missing";
      return false;
    }
    if (FormPage* page = Current()) {
      const std::size_t head = letter == 'F' ? 8 : 4;
      page->stretches.push_back({FormBlock{at - cmd.size() + head, cmd.size() - head, at}, 0, 0});
    }
    at += kFormCountBlockBytes;
    return true;
  }
  Note(letter, cmd, at - cmd.size());
  return true;
}

FormWalkResult Walker::Run() {
  // The head must be whole and signed, and must declare 5124 count columns, the width of the count
  // blocks the walk skips.
  if (f_.size() < kFormHeadSize || !HasFormSignature(f_))
    return {std::nullopt, "it is not a form file (no form signature)"};
  if (LoadLe32(&f_[kFormWidthOffset]) != kFormCountColumns)
    return {std::nullopt, "its column count width is not " + std::to_string(kFormCountColumns)};
  std::size_t at = kFormHeadSize;
  while (at < f_.size() && !ended_) {
    // An ESC followed by a zero byte stops the walk. The job-end command must already have been
    // seen, or the file is refused.
    if (f_[at] == kEsc && at + 1 < f_.size() && f_[at + 1] == 0) break;
    if (!Step(at)) return {std::nullopt, error_};
  }
  if (!ended_) return {std::nullopt, "the recorded job has no job-end command"};
  if (walk_.pages.empty()) return {std::nullopt, "the recorded job has no page"};
  return {std::move(walk_), {}};
}

}  // namespace

std::array<std::uint8_t, kFormHeadSize> MakeFormHead(const std::string& name) {
  // The head starts zeroed. The signature values go little-endian into bytes 0 to 7, the name
  // field starts at byte 8, and the count width goes at byte 72.
  std::array<std::uint8_t, kFormHeadSize> head{};
  for (std::size_t i = 0; i < kFormSignature.size(); ++i)
    StoreLe16(head.data() + 2 * i, kFormSignature[i]);
  // The field keeps a terminating zero (31 characters at most), so no reader runs past it.
  WriteUtf16Field(std::span(head).subspan(kFormNameOffset, kFormNameBytes), name);
  StoreLe32(head.data() + kFormWidthOffset, kFormCountColumns);
  return head;
}

bool HasFormSignature(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 * kFormSignature.size()) return false;
  for (std::size_t i = 0; i < kFormSignature.size(); ++i)
    if (LoadLe16(bytes.data() + 2 * i) != kFormSignature[i]) return false;
  return true;
}

std::optional<std::size_t> FindCommand(std::span<const std::uint8_t> bytes, char letter) {
  std::size_t at = 0;
  std::string ignored;
  // The search stops at the first byte that is not ESC, or when fewer than 2 bytes are left. The
  // letter is matched before the size is checked, so the match itself may be cut off. A command
  // before the match that reaches past the end yields none.
  while (bytes.size() - at >= 2 && bytes[at] == kEsc) {
    if (static_cast<char>(bytes[at + 1]) == letter) return at;
    const auto size = CommandSize(bytes, at, ignored);
    if (!size) return std::nullopt;
    at += static_cast<std::size_t>(*size);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> DeclaredCommandSize(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return std::nullopt;
  std::string ignored;
  // DeclaredSize, not CommandSize, is used here, so only the length fields need to lie inside
  // `bytes`.
  return DeclaredSize(bytes, 0, ignored);
}

FormWalkResult WalkForm(std::span<const std::uint8_t> file) {
  return Walker(file).Run();
}

}  // namespace vtx52::command
