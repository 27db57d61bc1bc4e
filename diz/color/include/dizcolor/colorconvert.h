// Converters from input pixels to ink planes through colour-table bins:
// three-dimensional tables (17 x 17 x 17 nodes per plane, tetrahedral
// interpolation with a memo of recent pixels) and one-dimensional tables
// (256 entries per plane, indexed by a luminance value). One class template
// per kind, instantiated per reader class T, whose GetData/Offset are called
// without virtual dispatch.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "dizcolor/colortypes.h"

template <class T>
class ColorConvert {
 public:
  ColorConvert() {
    for (uint32_t& k : m_ab4MemoKeys) k = 0xFF000000u;
    std::memset(m_abMemo, 0, sizeof(m_abMemo));
    for (unsigned char*& b : m_apbBins) b = nullptr;
  }
  virtual ~ColorConvert() = default;
  ColorConvert(const ColorConvert&) = delete;
  ColorConvert& operator=(const ColorConvert&) = delete;

  // Converts pixels first .. end-1 of the reader's line; output plane k of
  // pixel x goes to out[k * planeDistance + x].
  virtual void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
                       unsigned int planeDistance) = 0;
  // Output planes and the bytes of one bin of this kind.
  virtual unsigned Planes() const = 0;
  virtual unsigned BinBytes() const = 0;

  // Bin per tag value M; owned by the table reader.
  unsigned char* m_apbBins[256];

 protected:
  uint32_t m_ab4MemoKeys[4096];
  unsigned char m_abMemo[4096][9];
};

namespace dizcolor {

// Cell (0..15) and fraction (0..256) of an inverted component v: the node
// below and the weight of the node above, in 1/256.
struct CellFraction {
  uint16_t cell[256];
  uint16_t fraction[256];
  constexpr CellFraction() : cell(), fraction() {
    for (unsigned v = 0; v < 256; ++v) {
      cell[v] = static_cast<uint16_t>(v >> 4);
      fraction[v] = static_cast<uint16_t>(v * 4096 / 255 - 256 * (v >> 4));
    }
  }
};
inline constexpr CellFraction kCellFraction{};

// Interpolates one node set: the bytes of each plane at the four nodes of
// the tetrahedron that holds the point.
template <unsigned N>
inline void Tetrahedral(const unsigned char* bin, unsigned r, unsigned g, unsigned b, unsigned char* out) {
  const unsigned c = 255 - r, m = 255 - g, y = 255 - b;
  const unsigned fc = kCellFraction.fraction[c], fm = kCellFraction.fraction[m], fy = kCellFraction.fraction[y];
  const unsigned base = kCellFraction.cell[c] * 289u + kCellFraction.cell[m] * 17u + kCellFraction.cell[y];
  unsigned o1, o2, f1, f2, f3;
  if (fc >= fm) {
    if (fm >= fy) {  // c >= m >= y
      o1 = 289, o2 = 306, f1 = fc, f2 = fm, f3 = fy;
    } else if (fc >= fy) {  // c >= y > m
      o1 = 289, o2 = 290, f1 = fc, f2 = fy, f3 = fm;
    } else {  // y > c >= m
      o1 = 1, o2 = 290, f1 = fy, f2 = fc, f3 = fm;
    }
  } else {
    if (fc >= fy) {  // m > c >= y
      o1 = 17, o2 = 306, f1 = fm, f2 = fc, f3 = fy;
    } else if (fm >= fy) {  // m >= y > c
      o1 = 17, o2 = 18, f1 = fm, f2 = fy, f3 = fc;
    } else {  // y > m > c
      o1 = 1, o2 = 18, f1 = fy, f2 = fm, f3 = fc;
    }
  }
  const unsigned w0 = 256 - f1, w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
  for (unsigned p = 0; p < N; ++p) {
    const unsigned char* plane = bin + p * kCubeBytes + base;
    out[p] = static_cast<unsigned char>((plane[0] * w0 + plane[o1] * w1 + plane[o2] * w2 + plane[307] * w3) >> 8);
  }
}

}  // namespace dizcolor

template <class T, unsigned N>
class ColorConvert3D final : public ColorConvert<T> {
 public:
  void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
               unsigned int planeDistance) override {
    reader->T::Offset(first);
    if (first >= end) return;
    unsigned char r, g, b, m;
    for (unsigned x = first; x < end; ++x) {
      reader->T::GetData(&r, &g, &b, &m);
      const unsigned slot = ((r & 15u) << 8) | ((g & 15u) << 4) | (b & 15u);
      const uint32_t key = (static_cast<uint32_t>(m) << 24) | (static_cast<uint32_t>(r) << 16) |
                           (static_cast<uint32_t>(g) << 8) | b;
      unsigned char* memo = this->m_abMemo[slot];
      if (!(m < 128 && this->m_ab4MemoKeys[slot] == key)) {
        this->m_ab4MemoKeys[slot] = key;
        const unsigned char* bin = this->m_apbBins[m];
        if (bin)
          dizcolor::Tetrahedral<N>(bin, r, g, b, memo);
        else
          std::memset(memo, 0, N);
      }
      for (unsigned p = 0; p < N; ++p) out[p * planeDistance + x] = memo[p];
    }
  }
  unsigned Planes() const override { return N; }
  unsigned BinBytes() const override { return N * dizcolor::kCubeBytes; }
};

// Inverted: index 255 - L (the one-plane black table), else index L.
template <class T, unsigned N, bool Inverted>
class ColorConvert1D final : public ColorConvert<T> {
 public:
  void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
               unsigned int planeDistance) override {
    reader->T::Offset(first);
    if (first >= end) return;
    unsigned char r, g, b, m;
    for (unsigned x = first; x < end; ++x) {
      reader->T::GetData(&r, &g, &b, &m);
      const unsigned l = (3u * r + 4u * g + b) >> 3;
      const unsigned index = Inverted ? 255 - l : l;
      const unsigned char* bin = this->m_apbBins[m];
      for (unsigned p = 0; p < N; ++p) out[p * planeDistance + x] = bin ? bin[p * 256 + index] : 0;
    }
  }
  unsigned Planes() const override { return N; }
  unsigned BinBytes() const override { return N * 256; }
};

template <class T> using _1D_256x1ColorConvert = ColorConvert1D<T, 1, true>;
template <class T> using _1D_256x3ColorConvert = ColorConvert1D<T, 3, false>;
template <class T> using _1D_256x4ColorConvert = ColorConvert1D<T, 4, false>;
template <class T> using _1D_256x6ColorConvert = ColorConvert1D<T, 6, false>;
template <class T> using _1D_256x7ColorConvert = ColorConvert1D<T, 7, false>;
template <class T> using _1D_256x9ColorConvert = ColorConvert1D<T, 9, false>;
template <class T> using _3D_17x1ColorConvert = ColorConvert3D<T, 1>;
template <class T> using _3D_17x3ColorConvert = ColorConvert3D<T, 3>;
template <class T> using _3D_17x4ColorConvert = ColorConvert3D<T, 4>;
template <class T> using _3D_17x6ColorConvert = ColorConvert3D<T, 6>;
template <class T> using _3D_17x7ColorConvert = ColorConvert3D<T, 7>;
template <class T> using _3D_17x9ColorConvert = ColorConvert3D<T, 9>;

// A new converter for a bin format letter; null for letters without one.
template <class T>
ColorConvert<T>* ChooseConvertFunction(tagColorAlgorithmType letter) {
  switch (letter) {
    case 'A': return new (std::nothrow) _1D_256x1ColorConvert<T>();
    case 'C': return new (std::nothrow) _1D_256x3ColorConvert<T>();
    case 'D': return new (std::nothrow) _1D_256x4ColorConvert<T>();
    case 'E': return new (std::nothrow) _1D_256x6ColorConvert<T>();
    case 'F': return new (std::nothrow) _1D_256x7ColorConvert<T>();
    case 'G': return new (std::nothrow) _1D_256x9ColorConvert<T>();
    case 'T': return new (std::nothrow) _3D_17x1ColorConvert<T>();
    case 'U': return new (std::nothrow) _3D_17x3ColorConvert<T>();
    case 'V': return new (std::nothrow) _3D_17x4ColorConvert<T>();
    case 'W': return new (std::nothrow) _3D_17x6ColorConvert<T>();
    case 'X': return new (std::nothrow) _3D_17x7ColorConvert<T>();
    case 'Y': return new (std::nothrow) _3D_17x9ColorConvert<T>();
    default: return nullptr;
  }
}
