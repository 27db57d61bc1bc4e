// The halftone element of the pb08/pc08 plug-in. At every page start it
// picks the page's QDSD kernel, density shifts and NumPix from the binary
// descriptor (HalftoneGetRoutine over dorminth/qdsdselection.h) and
// allocates the page's output line and error rows; each contone raster of
// the page becomes its one binary raster item, which lends the element's
// output line to the next element; page end frees the buffers and, when
// the page asks for it, writes the dot counts.
//
// The element owns its output line and error rows; the output item only
// borrows the line. A page the element cannot halftone is refused at its
// start with an error item, and its rasters are dropped.
//
// After each page start the element describes the page's lines in its own
// property list, section "EHalftoneModule": "Kernel", "InputPlanes" (how
// many), "InputPlaneNames", "OutputLines" (one name per output line) and,
// one number per line, "OutputPlaneBytes" and "OutputPlanePixels".
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <cstdint>
#include <cstdio>

#include "dorminth/qdsd.h"

class QStartPage;
struct QdsdSelection;

class EHalftoneModule : public ZYTA::EObject {
 public:
  EHalftoneModule();
  ~EHalftoneModule() override;

  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  // Kernel selection for the page's descriptor (the second argument is not
  // read): 1 when the descriptor has a row, whose kernel, NumPix, shifts,
  // two-pass flag and format are then set (and logged); 0, changing
  // nothing, when it has none.
  unsigned HalftoneGetRoutine(uint16_t alternateModes, uint16_t unused);
  // The page's buffers, all zeroed: 1, or 0 (nothing held) when one cannot
  // be had or the descriptor has no buffers.
  unsigned HalftoneAllocateMemory(uint16_t alternateModes);
  unsigned HalftoneDeAllocateMemory();
  // Seeds the noise index from the line number and runs the page's kernel.
  unsigned char HalftoneConvert(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);

  // The black members; each runs on the element's state whatever the page.
  unsigned char K2QDSD_100(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);
  unsigned char K2QDSD_50_Fast(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);
  unsigned char K2QDSD_25(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);
  unsigned char K2QDSD_6_25(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);
  unsigned char K2QDSD_25_4x1(unsigned char* data, unsigned int line, unsigned int first, unsigned int end);
  // The six-plane members (descriptors 108 and 109).
  unsigned char CcMmYyKcm22QDSD_25_25_50(unsigned char* data, unsigned int line, unsigned int first,
                                         unsigned int end);
  unsigned char CcMmYyKcm22QDSD_50_50_100_1x2(unsigned char* data, unsigned int line, unsigned int first,
                                              unsigned int end);
  unsigned char CcMmYyKcm22QDSD_25_50_100_Coupled(unsigned char* data, unsigned int line, unsigned int first,
                                                  unsigned int end);
  unsigned char CcMmYyKcm22QDSD_6_25_12_5_25_Coupled(unsigned char* data, unsigned int line, unsigned int first,
                                                     unsigned int end);

  // What the page start left: the kernels' state, the output item, the
  // page's kernel (null when none), whether its rasters are halftoned.
  const qdsd::State& KernelState() const { return m_State; }
  qdsd::State& KernelState() { return m_State; }
  const QCMYKBinaryRaster& OutputItem() const { return m_OutputItem; }
  const qdsd::Member* PageKernel() const { return m_pKernel; }
  bool PageReady() const { return m_bPageReady; }
  uint32_t LineWidth() const { return m_b4LineWidth; }

 private:
  int PageStart(QStartPage* page);
  int Line(QRaster* raster);
  int PageEnd(ZYTA::QObject* item);
  int Refuse(int32_t id, const char* text, QStartPage* page);
  int SizePage(const char** why);
  void OpenLog();
  void CloseLog();
  void Log(const QdsdSelection& row);
  void WriteDotCounts();
  void DescribeOutput(const qdsd::Member& member);
  unsigned char RunKernel(const qdsd::Member& member, unsigned char* data, unsigned int line, unsigned int first,
                          unsigned int end);

  uint32_t m_b4WriteToFile = 0;  // log switch
  ZYTA::SOURCEPAD* m_pSourcePad = nullptr;  // owned by the EObject base once added
  ZYTA::SINKPAD* m_pSinkPad = nullptr;      // likewise
  int32_t m_sb4Descriptor = 0;
  uint32_t m_b4LineWidth = 0;
  uint32_t m_b4InputResolution = 0;
  QCMYKBinaryRaster m_OutputItem;  // never owns its data
  QError m_Error;
  std::FILE* m_pLog = nullptr;  // the kernel log while the log switch is on
  qdsd::State m_State;          // NumPix, shifts, flag, noise index, carries, rows, counters, output line
  uint32_t m_b4DotCounts = 0;
  const qdsd::Member* m_pKernel = nullptr;
  const QdsdSelection* m_pRow = nullptr;  // the page's selection row
  bool m_bPageReady = false;              // kernel and buffers in place: rasters are halftoned
};
