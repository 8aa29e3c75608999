// Typed fields of byte records: VTX52_FIELD(kind, name, offset) declares a field's offset, its
// getter and its setter, and the build stops when the field does not lie inside its record.
//
// A record is either held elsewhere (FieldRecord, a view that never owns its bytes) or kept by
// value (FieldRecordCopy, read-only, for a block that outlives its source).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vtx52/bytes.h"

namespace vtx52 {

// How a field is stored: its C++ type, its width and its byte order.
namespace field {

template <typename T, std::size_t Width, T (*LoadFn)(const std::uint8_t*),
          void (*StoreFn)(std::uint8_t*, T)>
struct Encoding {
  using type = T;
  using arg = T;
  static constexpr std::size_t kWidth = Width;
  static type Load(const std::uint8_t* p) { return LoadFn(p); }
  static void Store(std::uint8_t* p, arg v) { StoreFn(p, v); }
};

inline std::uint8_t LoadU8(const std::uint8_t* p) {
  return p[0];
}
inline void StoreU8(std::uint8_t* p, std::uint8_t v) {
  p[0] = v;
}
inline std::int16_t LoadLeI16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(LoadLe16(p));
}
inline void StoreLeI16(std::uint8_t* p, std::int16_t v) {
  StoreLe16(p, static_cast<std::uint16_t>(v));
}
inline std::int32_t LoadLeI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(LoadLe32(p));
}
inline void StoreLeI32(std::uint8_t* p, std::int32_t v) {
  StoreLe32(p, static_cast<std::uint32_t>(v));
}

using u8 = Encoding<std::uint8_t, 1, LoadU8, StoreU8>;
using u16 = Encoding<std::uint16_t, 2, LoadLe16, StoreLe16>;
using u32 = Encoding<std::uint32_t, 4, LoadLe32, StoreLe32>;
using i16 = Encoding<std::int16_t, 2, LoadLeI16, StoreLeI16>;
using i32 = Encoding<std::int32_t, 4, LoadLeI32, StoreLeI32>;
using be16 = Encoding<std::uint16_t, 2, LoadBe16, StoreBe16>;
using be32 = Encoding<std::uint32_t, 4, LoadBe32, StoreBe32>;

// An address in 8 little-endian bytes, whatever the machine's own pointer layout.
struct ptr {
  using type = void*;
  using arg = const void*;
  static constexpr std::size_t kWidth = 8;
  static type Load(const std::uint8_t* p) {
    const std::uint64_t v = std::uint64_t{LoadLe32(p)} | (std::uint64_t{LoadLe32(p + 4)} << 32);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v));
  }
  static void Store(std::uint8_t* p, arg v) {
    const auto u = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v));
    StoreLe32(p, static_cast<std::uint32_t>(u));
    StoreLe32(p + 4, static_cast<std::uint32_t>(u >> 32));
  }
};

}  // namespace field

// Declares, inside a record, the field `name` of kind `kind` (a vtx52::field type) at byte
// `off`: the offset `k_name`, the getter `name()` and the setter `set_name(v)`.
#define VTX52_FIELD(kind, name, off)                          \
  static constexpr std::size_t k_##name = (off);              \
  ::vtx52::field::kind::type name() const {                   \
    return this->template Get<::vtx52::field::kind, (off)>(); \
  }                                                           \
  void set_##name(::vtx52::field::kind::arg v) const {        \
    this->template Set<::vtx52::field::kind, (off)>(v);       \
  }

// A record held elsewhere. Besides its typed fields, u8() ... i32() of RecordView read values
// at offsets computed at run time.
template <std::size_t Size>
class FieldRecord : public RecordView<Size> {
 public:
  using RecordView<Size>::RecordView;

  template <class F, std::size_t Off>
  typename F::type Get() const {
    static_assert(Off + F::kWidth <= Size, "the field lies outside its record");
    return F::Load(this->data() + Off);
  }
  template <class F, std::size_t Off>
  void Set(typename F::arg v) const {
    static_assert(Off + F::kWidth <= Size, "the field lies outside its record");
    F::Store(this->data() + Off, v);
  }
};

// A record kept by value; its typed fields are read-only. Bytes past a shorter source are 0.
template <std::size_t Size>
class FieldRecordCopy {
 public:
  static constexpr std::size_t kSize = Size;
  FieldRecordCopy() = default;
  explicit FieldRecordCopy(Bytes bytes) {
    std::memcpy(raw.data(), bytes.data(), std::min(bytes.size(), Size));
  }

  template <class F, std::size_t Off>
  typename F::type Get() const {
    static_assert(Off + F::kWidth <= Size, "the field lies outside its record");
    return F::Load(raw.data() + Off);
  }

  std::array<std::uint8_t, Size> raw{};
};

}  // namespace vtx52
