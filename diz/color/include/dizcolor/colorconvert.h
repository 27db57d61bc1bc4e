// Converters from input pixels to ink planes through colour-table bins:
// three-dimensional tables (17 x 17 x 17 nodes per plane, tetrahedral
// interpolation, dizcolor/tetrakernel.h) and one-dimensional tables (256
// entries per plane, indexed by a luminance value). One class template per
// kind, instantiated per reader class T; they read the reader's line in its
// layout (T::kLayout) directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dizcolor/colortypes.h"
#include "dizcolor/tetrakernel.h"

template <class T>
class ColorConvert {
 public:
  ColorConvert() {
    for (unsigned char*& b : m_apbBins) b = nullptr;
  }
  virtual ~ColorConvert() = default;
  ColorConvert(const ColorConvert&) = delete;
  ColorConvert& operator=(const ColorConvert&) = delete;

  // Converts pixels first .. end-1 of the reader's line; output plane k of
  // pixel x goes to out[k * planeDistance + x].
  virtual void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
                       unsigned int planeDistance) = 0;
  // Output planes, the bytes of one bin of this kind and its format letter.
  virtual unsigned Planes() const = 0;
  virtual unsigned BinBytes() const = 0;
  virtual tagColorAlgorithmType Letter() const = 0;

  // Bin per tag value M; owned by the table reader. A three-dimensional
  // converter reads each bin into a table of its own at the first line it
  // converts, so bins are corrected before that and not changed after.
  unsigned char* m_apbBins[256];
};

template <class T, unsigned N>
class ColorConvert3D final : public ColorConvert<T> {
 public:
  void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
               unsigned int planeDistance) override {
    reader->T::Offset(first);
    if (first >= end) return;
    unsigned char* src = reader->Cursor();
    const unsigned count = end - first;
    if (Prepare()) {
#if defined(DIZCOLOR_AVX2)
      if (dizcolor::CpuHasAvx2())
        dizcolor::ConvertLine3DAvx2<T::kLayout, N>(src, count, out + first, planeDistance, m_apNodes);
      else
#endif
        dizcolor::ConvertLine3D<T::kLayout, N>(src, count, out + first, planeDistance, m_apNodes);
      reader->SetCursor(src + static_cast<size_t>(count) * dizcolor::PixelTraits<T::kLayout>::kBytes);
      return;
    }
    // Without room for the tables: the formula, pixel by pixel.
    unsigned char r, g, b, m, bytes[N];
    for (unsigned x = first; x < end; ++x) {
      reader->T::GetData(&r, &g, &b, &m);
      if (const unsigned char* bin = this->m_apbBins[m])
        dizcolor::Tetrahedral<N>(bin, r, g, b, bytes);
      else
        std::memset(bytes, 0, N);
      for (unsigned p = 0; p < N; ++p) out[p * planeDistance + x] = bytes[p];
    }
  }
  unsigned Planes() const override { return N; }
  unsigned BinBytes() const override { return N * dizcolor::kCubeBytes; }
  tagColorAlgorithmType Letter() const override { return static_cast<tagColorAlgorithmType>("T?UV?WX?Y"[N - 1]); }

 private:
  // Node tables for the current bin list, one per distinct bin; false when
  // memory is short.
  bool Prepare() {
    if (m_bPrepared && std::memcmp(m_apbTablesFor, this->m_apbBins, sizeof m_apbTablesFor) == 0) return true;
    m_bPrepared = false;
    m_Tables.clear();
    for (unsigned i = 0; i < 256; ++i) {
      unsigned char* bin = this->m_apbBins[i];
      m_apbTablesFor[i] = bin;
      m_apNodes[i] = nullptr;
      if (!bin) continue;
      for (unsigned j = 0; j < i && !m_apNodes[i]; ++j)
        if (m_apbTablesFor[j] == bin) m_apNodes[i] = m_apNodes[j];
      if (m_apNodes[i]) continue;
      std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[dizcolor::NodeTableBytes<N>()]);
      if (!table) {
        m_Tables.clear();
        return false;
      }
      dizcolor::BuildNodeTable<N>(bin, table.get());
      m_apNodes[i] = table.get();
      m_Tables.push_back(std::move(table));
    }
    m_bPrepared = true;
    return true;
  }

  bool m_bPrepared = false;
  unsigned char* m_apbTablesFor[256] = {};
  const uint8_t* m_apNodes[256] = {};
  std::vector<std::unique_ptr<uint8_t[]>> m_Tables;
};

// Inverted: index 255 - L (the one-plane black table), else index L.
template <class T, unsigned N, bool Inverted>
class ColorConvert1D final : public ColorConvert<T> {
 public:
  void Convert(T* reader, unsigned char* out, unsigned int first, unsigned int end,
               unsigned int planeDistance) override {
    reader->T::Offset(first);
    if (first >= end) return;
    using Px = dizcolor::PixelTraits<T::kLayout>;
    unsigned char* p = reader->Cursor();
    for (unsigned x = first; x < end; ++x, p += Px::kBytes) {
      unsigned r, g, b, m = 0;
      if (T::kLayout == dizcolor::PixelLayout::kGray) {
        r = g = b = p[0];
      } else {
        r = p[0], g = p[1], b = p[2];
        if (T::kLayout == dizcolor::PixelLayout::kRGBM) m = p[3];
      }
      const unsigned l = (3u * r + 4u * g + b) >> 3;
      const unsigned index = Inverted ? 255 - l : l;
      const unsigned char* bin = this->m_apbBins[m];
      for (unsigned k = 0; k < N; ++k) out[k * planeDistance + x] = bin ? bin[k * 256 + index] : 0;
    }
    reader->SetCursor(p);
  }
  unsigned Planes() const override { return N; }
  unsigned BinBytes() const override { return N * 256; }
  tagColorAlgorithmType Letter() const override {
    return static_cast<tagColorAlgorithmType>(Inverted ? 'A' : "???CD?EF?G"[N]);
  }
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
