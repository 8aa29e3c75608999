// Small device information files built byte by byte for the tests, and a scope that points
// the library at one of them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vtx52/bytes.h"
#include "vtx52/utf16.h"

namespace vtx52::devinfo::test {

using Buffer = std::vector<std::uint8_t>;

// Appends `v` as four little-endian bytes.
inline void Le32(Buffer& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  StoreLe32(b.data() + b.size() - 4, v);
}
inline Buffer Words(std::initializer_list<std::uint32_t> words) {
  Buffer b;
  for (auto w : words) Le32(b, w);
  return b;
}
// Takes `a` by value and returns it with `b` appended.
inline Buffer Cat(Buffer a, const Buffer& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A table section: directory entries for base..base + n - 1, then each block.
// Identifiers without a block point at an empty one.
inline Buffer Table(std::uint32_t base, const std::map<std::uint32_t, Buffer>& blocks,
                    std::uint32_t entries = 0) {
  // By default the directory runs from `base` to the highest id: base 1000 with blocks 1000 and
  // 1003 gives 4 entries, an empty block at byte 48, then block 1000 at byte 60.
  if (entries == 0) entries = blocks.empty() ? 1 : blocks.rbegin()->first - base + 1;
  Buffer out(entries * 12u, 0);
  // The 12 zero bytes after the directory are the empty block every entry points at until it gets
  // its own.
  const std::uint32_t empty = static_cast<std::uint32_t>(out.size());
  out.resize(out.size() + 12, 0);
  for (std::uint32_t i = 0; i < entries; ++i) StoreLe32(out.data() + 12 * i + 8, empty);
  for (const auto& [id, block] : blocks) {
    // An id outside the directory, including one below `base` whose unsigned difference wraps,
    // still has its bytes appended but no entry points at them.
    if (id - base < entries)
      StoreLe32(out.data() + 12 * (id - base) + 8, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

inline Buffer ValueBlock(std::uint32_t count, std::uint32_t size, const Buffer& elements) {
  return Cat(Words({count, size, 0}), elements);
}
inline Buffer Utf16(const std::string& s, std::size_t n) {
  Buffer b = Utf8ToUtf16Le(s);
  b.resize(n, 0);
  return b;
}
inline Buffer StringBlock(const std::string& s) {
  // n counts the UTF-16LE bytes plus 2 for a zero terminator: "Hi" gives n = 6.
  const std::size_t n = Utf8ToUtf16Le(s).size() + 2;
  return Cat(Words({1, static_cast<std::uint32_t>(n)}), Utf16(s, n));
}
inline Buffer MessageBlock(const std::string& text, const std::string& caption, std::uint32_t a,
                           std::uint32_t b, std::size_t n) {
  // Text and caption are each padded or cut to n bytes, so n must exceed both encoded lengths for
  // their terminators to fit.
  return Cat(Cat(Cat(Words({2, static_cast<std::uint32_t>(n)}), Utf16(text, n)), Utf16(caption, n)),
             Words({a, b}));
}
inline Buffer TemplateBlock(const Buffer& bytes) {
  return Cat(Words({static_cast<std::uint32_t>(bytes.size())}), bytes);
}

// A paper record with the fields the tests look at.
struct PaperFields {
  std::uint32_t key;
  std::string name;
  std::uint32_t width = 1000, length = 1500;
  std::uint32_t top = 15, bottom = 15, left = 27, right = 27;
};
// A 224-byte record with zeros in every field not set here; the name is a UTF-16 field of 128
// bytes starting at byte 8.
inline Buffer PaperRecord(const PaperFields& p) {
  Buffer r(224, 0);
  StoreLe32(r.data() + 4, p.key);
  WriteUtf16Field({r.data() + 8, 128}, p.name);
  StoreLe32(r.data() + 148, p.width);
  StoreLe32(r.data() + 152, p.length);
  StoreLe32(r.data() + 164, p.top);
  StoreLe32(r.data() + 168, p.bottom);
  StoreLe32(r.data() + 172, p.left);
  StoreLe32(r.data() + 176, p.right);
  return r;
}
inline Buffer PaperSection(const std::vector<PaperFields>& papers) {
  Buffer out = Words({static_cast<std::uint32_t>(papers.size())});
  for (std::size_t i = 0; i < papers.size(); ++i)
    Le32(out, static_cast<std::uint32_t>(4 + 4 * papers.size() + 224 * i));
  for (const auto& p : papers) out = Cat(out, PaperRecord(p));
  return out;
}
inline Buffer MediaRecord(std::uint32_t key, const std::string& name, std::uint32_t cls) {
  Buffer r(180, 0);
  StoreLe32(r.data(), key);
  // A key of 0 leaves the name all zero.
  if (key != 0) WriteUtf16Field({r.data() + 4, 128}, name);
  StoreLe32(r.data() + 132, cls);
  return r;
}
inline Buffer MediaSection(const std::vector<Buffer>& records) {
  Buffer out = Words({static_cast<std::uint32_t>(records.size())});
  for (std::size_t i = 0; i < records.size(); ++i)
    Le32(out, static_cast<std::uint32_t>(4 + 4 * records.size() + 180 * i));
  for (const auto& r : records) out = Cat(out, r);
  return out;
}

inline const Buffer kGoodId = {'V', 'T', 'X', '5', '2', 0,   0,   0,   'V', 'e', 'r', 's',
                               'i', 'o', 'n', ' ', '2', '.', '0', '1', 0,   0,   0,   0};

// A whole file: header, identification block, the seven sections in order. Sections left
// empty get size 0 (their read fails, as a missing section's would).
struct FileParts {
  Buffer id = kGoodId;
  std::array<Buffer, 7> sections;
};
inline Buffer BuildFile(const FileParts& spec) {
  // Header words: 4 holds the identification size and 8 its offset, 68; section i keeps its size
  // at 12 + 8i and its offset at 16 + 8i, so seven sections end exactly at byte 68.
  Buffer file(68, 0);
  StoreLe32(file.data() + 4, static_cast<std::uint32_t>(spec.id.size()));
  StoreLe32(file.data() + 8, 68);
  file = Cat(file, spec.id);
  for (std::size_t i = 0; i < 7; ++i) {
    StoreLe32(file.data() + 12 + 8 * i, static_cast<std::uint32_t>(spec.sections[i].size()));
    // An empty section still gets an offset, the current file size, along with size 0.
    StoreLe32(file.data() + 16 + 8 * i, static_cast<std::uint32_t>(file.size()));
    file = Cat(file, spec.sections[i]);
  }
  return file;
}

// Writes `bytes` to a fresh file and points VTX52_DIF_PATH at it for the scope's lifetime.
class DifFile {
 public:
  explicit DifFile(const Buffer& bytes) {
    char templ[] = "vtx52-dif-XXXXXX";
    dir_ = std::filesystem::temp_directory_path() / templ;
    std::string d = dir_.string();
    // mkdtemp fills in the XXXXXX of the full path in place; the test aborts when no folder can be
    // made.
    if (mkdtemp(d.data()) == nullptr) std::abort();
    dir_ = d;
    path_ = dir_ / "libvtx52di.dif";
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Only one scope at a time works: the destructor unsets the variable rather than restoring an
    // earlier value.
    setenv("VTX52_DIF_PATH", path_.c_str(), 1);
  }
  ~DifFile() {
    unsetenv("VTX52_DIF_PATH");
    // Removes the whole folder, the file included.
    std::filesystem::remove_all(dir_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dir_, path_;
};

}  // namespace vtx52::devinfo::test
