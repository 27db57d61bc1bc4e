// The halftone kernel seam: `Halftone`, the interface of every error-diffusion
// kernel, and the plane classes between it and the kernels, which own the
// error rows and running errors of the planes a kernel halftones.
//
// The halftone element builds one kernel per page, gives it its geometry
// (SetUp), calls Initialize once, Convert for every raster of the page,
// WriteDotCounts at page end when asked, and deletes it. The element owns the
// kernel; the kernel owns its rows.
//
// Rows are arrays of signed 16-bit errors; output column x of a plain row
// uses entry x + 1, entries 0 and the last one are margins. All arithmetic
// of the kernels is integer, and nothing is allocated after Initialize.
#pragma once

#include <cstddef>
#include <cstdint>

// Planes in the order of the dot counters (and of the contone input planes).
enum HalftonePlane : unsigned {
  HT_PLANE_C = 0,
  HT_PLANE_M = 1,
  HT_PLANE_Y = 2,
  HT_PLANE_K = 3,
  HT_PLANE_LIGHT_C = 4,
  HT_PLANE_LIGHT_M = 5,
  HT_PLANE_COUNT = 6,
};

// What the element gives a kernel before Initialize.
struct HalftoneSetup {
  uint32_t bytesPerRaster = 0;  // bytes of one output raster, all planes
  uint32_t scale = 0;           // output pixels per input pixel
  uint32_t width = 0;           // input pixels per raster (and bytes per input plane)
  uint32_t algorithmId = 0;     // the kernel's number in the dot-count file
  // Bytes of each output plane: [0] each C, M, Y plane (or the only plane),
  // [1] each further plane (K, c, m); 0 where the kernel has none.
  uint32_t planeBytes[2] = {0, 0};
};

class Halftone {
 public:
  // Answers of Initialize.
  static constexpr int kReady = 1;
  static constexpr int kNoMemory = 0;     // an error row could not be allocated
  static constexpr int kBadGeometry = -1; // scale or width the kernel cannot serve

  Halftone() = default;
  virtual ~Halftone() = default;
  Halftone(const Halftone&) = delete;
  Halftone& operator=(const Halftone&) = delete;

  // in: the contone raster, its planes one after another, m_b4Width bytes
  // each; out: m_b4BytesPerRaster bytes, cleared and then filled plane after
  // plane; line: the raster's line number; [start, end): its non-blank span
  // in input pixels, end <= width (start >= end converts nothing). Answers 1,
  // or 0 without touching anything when the kernel has no rows.
  virtual int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start,
                      unsigned int end) = 0;
  // Planes that share no error, not even through a register they walk in,
  // may be converted apart: the kernel's planes fall into Parts() parts (1:
  // it has no such split). ConvertPart converts one part of the line as
  // Convert would, clearing, writing and counting only that part's planes,
  // so the parts of one line may run side by side on different threads
  // and together give what Convert gives. A kernel with parts keeps no
  // per-line tallies.
  virtual unsigned Parts() const { return 1; }
  virtual int ConvertPart(unsigned part, unsigned char* in, unsigned char* out, unsigned int line, unsigned int start,
                          unsigned int end) {
    return part == 0 ? Convert(in, out, line, start, end) : 1;
  }
  // Allocates the error rows for the geometry given by SetUp: kReady,
  // kNoMemory or kBadGeometry. Convert works only after kReady.
  virtual int Initialize() = 0;
#ifdef CVN_MONOLITHIC
  // Writes the dot counters and the algorithm id to "dotcounts.txt" in the
  // debug directory: mode 2 appends one line, any other mode rewrites the
  // file as seven labelled lines. 1 when written, 0 when it cannot be.
  virtual int WriteDotCounts(unsigned short mode);
#else
  // Writes the dot counters and the algorithm id to the dot-count file in
  // the debug directory; 1 when written, 0 when the file cannot be written.
  virtual int WriteDotCounts();
#endif

  // Takes the geometry the element computed for the page.
  void SetUp(const HalftoneSetup& setup);

  uint32_t m_b4BytesPerRaster = 0;
  uint32_t m_b4Scale = 0;
  uint32_t m_b4Width = 0;
  uint32_t m_b4NoiseIndex = 0;                    // position in the noise bank, set per raster
  int32_t m_ab4DotCount[HT_PLANE_COUNT] = {};  // dots per plane since the kernel was built
  uint32_t m_b4AlgorithmId = 0;
#ifdef CVN_MONOLITHIC
  // Per-line tallies the family-6 command generator takes over from each
  // binary raster; the element clears them before every Convert.
  uint32_t m_ab4LineDotCounts[3] = {0, 0, 0};
#endif
  uint32_t m_ab4PlaneBytes[2] = {0, 0};  // see HalftoneSetup::planeBytes
};

// Error rows and running errors of `Planes` planes with `Rows` rows each:
// row pointers plane by plane (all rows of the first plane, then the next),
// running errors in the same order. The rows belong to the object.
template <unsigned Planes, unsigned Rows>
class HalftoneErrorRows : public Halftone {
 public:
  static constexpr unsigned kPlanes = Planes;
  static constexpr unsigned kRowsPerPlane = Rows;
  static constexpr unsigned kRows = Planes * Rows;

  HalftoneErrorRows() = default;
  ~HalftoneErrorRows() override { ReleaseRows(); }

  int16_t* Row(unsigned plane, unsigned row) const { return m_apsb2Rows[plane * Rows + row]; }
  int16_t& Running(unsigned plane, unsigned row) { return m_asb2Running[plane * Rows + row]; }
  bool HasRows() const { return m_apsb2Rows[0] != nullptr; }
  // Entries of each row of `plane` (0 before a successful allocation).
  uint32_t RowEntries(unsigned plane) const { return m_ab4RowEntries[plane]; }

  int16_t* m_apsb2Rows[kRows] = {};
  int16_t m_asb2Running[kRows] = {};

 protected:
  // All or nothing: every row of plane p gets entries[p] zeroed entries and
  // 1 is answered, or nothing is left allocated and 0 is answered. A count
  // of 0 or beyond 32 bits is refused.
  int AllocateRows(const uint64_t (&entries)[Planes]);
  // Rows of n + 2 entries for every plane.
  int AllocatePlain(uint32_t n);
  // Rows of n + 2 entries for C, M and Y, of k + 2 for the further planes.
  int AllocateColorAndFurther(uint32_t n, uint32_t k);
  void ReleaseRows();

 private:
  uint32_t m_ab4RowEntries[Planes] = {};
};

// One row per plane, n + 2 entries (K: the K plane; CMY: C, M, Y).
class HalftoneK : public HalftoneErrorRows<1, 1> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
class HalftoneK_Azurline_2 : public HalftoneErrorRows<1, 4> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
// Eight rows of ((n - 1) >> 2) + 3 entries: one entry per four output
// columns. n = 0 is refused.
class HalftoneK_Azurline_4 : public HalftoneErrorRows<1, 8> {
 public:
  int AllocateErrorBuffers(uint32_t n);
  uint32_t m_b4RowLength = 0;
};

class HalftoneCMY : public HalftoneErrorRows<3, 1> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
class HalftoneCMY_Azurline_2 : public HalftoneErrorRows<3, 2> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
class HalftoneCMY_Azurline_4 : public HalftoneErrorRows<3, 4> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
class HalftoneCMY_Azurline_8 : public HalftoneErrorRows<3, 8> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};
class HalftoneCMY_Azurline_16 : public HalftoneErrorRows<3, 16> {
 public:
  int AllocateErrorBuffers(uint32_t n) { return AllocatePlain(n); }
};

// Rows of C, M, Y: n + 2 entries; rows of the further planes (K; K, c, m):
// k + 2 entries.
class HalftoneCMYK : public HalftoneErrorRows<4, 1> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYK_Azurline_2 : public HalftoneErrorRows<4, 2> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
// Three rows per plane (phases 0, 1, 2) of C, M, Y (n + 2 entries) and K
// (k + 2 entries).
class HalftoneCMYK_Azurline_3 : public HalftoneErrorRows<4, 3> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYK_Azurline_4 : public HalftoneErrorRows<4, 4> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYK_Azurline_8 : public HalftoneErrorRows<4, 8> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYKcm : public HalftoneErrorRows<6, 1> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYKcm_Azurline_2 : public HalftoneErrorRows<6, 2> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYKcm_Azurline_4 : public HalftoneErrorRows<6, 4> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};
class HalftoneCMYKcm_Azurline_8 : public HalftoneErrorRows<6, 8> {
 public:
  int AllocateErrorBuffers(uint32_t n, uint32_t k) { return AllocateColorAndFurther(n, k); }
};

extern template class HalftoneErrorRows<1, 1>;
extern template class HalftoneErrorRows<1, 4>;
extern template class HalftoneErrorRows<1, 8>;
extern template class HalftoneErrorRows<3, 1>;
extern template class HalftoneErrorRows<3, 2>;
extern template class HalftoneErrorRows<3, 4>;
extern template class HalftoneErrorRows<3, 8>;
extern template class HalftoneErrorRows<3, 16>;
extern template class HalftoneErrorRows<4, 1>;
extern template class HalftoneErrorRows<4, 2>;
extern template class HalftoneErrorRows<4, 3>;
extern template class HalftoneErrorRows<4, 4>;
extern template class HalftoneErrorRows<4, 8>;
extern template class HalftoneErrorRows<6, 1>;
extern template class HalftoneErrorRows<6, 2>;
extern template class HalftoneErrorRows<6, 4>;
extern template class HalftoneErrorRows<6, 8>;
