// The carries of serpentine error diffusion, shared by halftoning and node snapping.
//
// Errors are in units of 1/4096. Along a line each pixel passes a share to the next pixel and
// its remainder to the pixel two places on; three shares go to the coming line (below, below
// one back, below two back), summed into one row store where pixel p of the coming line is at
// p + 2. The writes run two pixels behind the reads, so one array serves both lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtx52::cc {

// Shares of one pixel's error.
struct Shares {
  std::int32_t next, below, back1, back2, rem;
};

class PlaneCarry {
 public:
  PlaneCarry(std::int32_t* row, bool leftToRight) : row_(row), ltr_(leftToRight) {}

  // What pixel p receives from the pixels before it and from the line above.
  std::int32_t In(std::size_t p) const { return next_ + rem2_ + row_[p + 2]; }

  // Takes pixel p's shares and completes the row entry of the pixel two back along the scan.
  void Out(std::size_t p, const Shares& s) {
    row_[ltr_ ? p : p + 4] = below2_ + back1_ + s.back2;
    below2_ = below1_;
    below1_ = s.below;
    back1_ = s.back1;
    next_ = s.next;
    rem2_ = rem1_;
    rem1_ = s.rem;
  }

  // Stores the two entries the last pixels of a line of n still owe.
  void Finish(std::size_t n) {
    row_[ltr_ ? n : 3] = below2_ + back1_;
    row_[ltr_ ? n + 1 : 2] = below1_;
  }

 private:
  std::int32_t* row_;
  bool ltr_;
  std::int32_t next_ = 0, rem1_ = 0, rem2_ = 0;
  std::int32_t below1_ = 0, below2_ = 0, back1_ = 0;
};

// Shares of error e from one of the 4 × 256 tables (next, below, one back, two back).
inline Shares TableShares(const std::int32_t (&t)[4][256], std::int32_t e) {
  const unsigned n = static_cast<unsigned>(e >> 12) & 255u;
  return {t[0][n], t[1][n], t[2][n], t[3][n], e % 4096};
}

// Serpentine walk over a line of n pixels: step(p, in) returns pixel p's shares.
template <typename Step>
inline void DiffuseLine(std::int32_t* row, std::size_t n, bool leftToRight, Step&& step) {
  if (n == 0) return;
  PlaneCarry carry(row, leftToRight);
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t p = leftToRight ? s : n - 1 - s;
    carry.Out(p, step(p, carry.In(p)));
  }
  carry.Finish(n);
}

}  // namespace vtx52::cc
