// Little- and big-endian integer access to byte buffers, and bounds-checked readers and writers.
//
// Records that cross libraries or are stored are defined by byte offset; every access goes
// through these helpers so that no code casts a byte pointer to a wider type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vtx52 {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t LoadBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void StoreBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void StoreBe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Typed fields of a byte record: `Field<Le32, 148> width;` style accessors are built from these.
// A view never owns its bytes; its size is checked once when it is made.
template <std::size_t Size>
class RecordView {
 public:
  static constexpr std::size_t kSize = Size;
  explicit RecordView(std::uint8_t* bytes) : p_(bytes) {}
  std::uint8_t* data() const { return p_; }

  std::uint8_t u8(std::size_t off) const { return p_[Check(off, 1)]; }
  std::uint16_t u16(std::size_t off) const { return LoadLe16(p_ + Check(off, 2)); }
  std::uint32_t u32(std::size_t off) const { return LoadLe32(p_ + Check(off, 4)); }
  std::int16_t i16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::int32_t i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
  void set_u8(std::size_t off, std::uint8_t v) const { p_[Check(off, 1)] = v; }
  void set_u16(std::size_t off, std::uint16_t v) const { StoreLe16(p_ + Check(off, 2), v); }
  void set_u32(std::size_t off, std::uint32_t v) const { StoreLe32(p_ + Check(off, 4), v); }
  void set_i16(std::size_t off, std::int16_t v) const {
    set_u16(off, static_cast<std::uint16_t>(v));
  }
  void set_i32(std::size_t off, std::int32_t v) const {
    set_u32(off, static_cast<std::uint32_t>(v));
  }
  std::span<std::uint8_t> bytes(std::size_t off, std::size_t n) const {
    return {p_ + Check(off, n), n};
  }

 private:
  static constexpr std::size_t Check(std::size_t off, std::size_t n) {
    // Offsets are compile-time facts of the record layouts; a wrong one is a programming error.
    return (off + n <= Size) ? off : (__builtin_trap(), off);
  }
  std::uint8_t* p_;
};

// A reader over outside input that can never run past its buffer. Every read reports failure
// with std::nullopt (or false) and leaves the position where it was.
class ByteReader {
 public:
  explicit ByteReader(Bytes data) : data_(data) {}
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool empty() const { return pos_ == data_.size(); }
  Bytes data() const { return data_; }

  bool Seek(std::size_t pos) {
    if (pos > data_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool Skip(std::size_t n) {
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }
  std::optional<std::uint8_t> U8() {
    if (remaining() < 1) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<std::uint16_t> Le16() { return Read<std::uint16_t>(2, LoadLe16); }
  std::optional<std::uint32_t> Le32() { return Read<std::uint32_t>(4, LoadLe32); }
  std::optional<std::uint16_t> Be16() { return Read<std::uint16_t>(2, LoadBe16); }
  std::optional<std::uint32_t> Be32() { return Read<std::uint32_t>(4, LoadBe32); }
  std::optional<Bytes> Take(std::size_t n) {
    if (n > remaining()) return std::nullopt;
    Bytes out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  template <typename T, typename F>
  std::optional<T> Read(std::size_t n, F load) {
    if (remaining() < n) return std::nullopt;
    T v = load(data_.data() + pos_);
    pos_ += n;
    return v;
  }
  Bytes data_;
  std::size_t pos_ = 0;
};

// Appends fields to a caller's buffer of fixed capacity. Nothing is written once a field would
// not fit; `overflowed()` then tells the caller, and `needed()` how many bytes it would take.
class ByteWriter {
 public:
  explicit ByteWriter(MutableBytes out) : out_(out) {}
  std::size_t size() const { return size_; }
  std::size_t needed() const { return needed_; }
  bool overflowed() const { return needed_ > out_.size(); }
  std::uint8_t* at(std::size_t off) { return off < size_ ? out_.data() + off : nullptr; }

  void Put(Bytes b) {
    if (Reserve(b.size()) && !b.empty())
      std::memcpy(out_.data() + size_ - b.size(), b.data(), b.size());
  }
  void U8(std::uint8_t v) { Put(Bytes(&v, 1)); }
  void Zeros(std::size_t n) {
    if (Reserve(n) && n) std::memset(out_.data() + size_ - n, 0, n);
  }
  void Le16(std::uint16_t v) {
    Field(2, [&](std::uint8_t* p) { StoreLe16(p, v); });
  }
  void Le32(std::uint32_t v) {
    Field(4, [&](std::uint8_t* p) { StoreLe32(p, v); });
  }
  void Be16(std::uint16_t v) {
    Field(2, [&](std::uint8_t* p) { StoreBe16(p, v); });
  }
  void Be32(std::uint32_t v) {
    Field(4, [&](std::uint8_t* p) { StoreBe32(p, v); });
  }

 private:
  template <typename F>
  void Field(std::size_t n, F store) {
    if (Reserve(n)) store(out_.data() + size_ - n);
  }
  bool Reserve(std::size_t n) {
    needed_ += n;
    if (needed_ > out_.size()) return false;
    size_ += n;
    return true;
  }
  MutableBytes out_;
  std::size_t size_ = 0;
  std::size_t needed_ = 0;
};

}  // namespace vtx52
