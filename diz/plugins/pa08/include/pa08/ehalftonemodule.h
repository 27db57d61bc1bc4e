// The halftone element of the pa08 plug-in: at every page start it picks
// the page's kernel from the binary descriptor (pa08/halftoneselection.h),
// then turns each contone CMYK raster of the page into its one binary raster
// item through that kernel and pushes it on. It owns the kernel and the
// output buffer from page start to page end; the binary raster item only
// borrows the buffer.
//
// After a page start the element describes the page's output in its own
// property list, section "EHalftoneModule": "Kernel", "AlgorithmID",
// "InputPlanes" (contone planes read: 1 K; 3 C, M, Y; 4 C, M, Y, K; 6 C, M,
// Y, K, c, m), "OutputPlanes" (one letter per output plane, in order),
// "OutputPlaneBytes", "OutputPlanePixels" and "OutputPlaneWeights" (a plane
// at level L gets dots on about weight * L / 4080 of its positions);
// comma-separated, one number per plane.
//
// Its "Threads" property (section "Standard", read at page start; the
// engine sets it from the thread cap, counting the thread the element runs
// on) lets it decide lines that share no error side by side: where the
// page's kernel has several line chains (pa08/halftonekernels.h) and
// "Threads" is above 1, the element keeps a band of lines, copies of their
// contone, converts the band with one kernel per chain on a pool of workers
// and then pushes the band's binary rasters on in their order. Every item
// other than a raster pushes the band on first. The dots and the items are
// those of the one-thread run; a raster refused behind the element then
// fails the push that sends the band on, not its own.
#pragma once

#include <diz/qerror.h>
#include <diz/qraster.h>
#include <zyta/eobject.h>

#include <cstdint>
#include <memory>

#include "pa08/halftone.h"
#include "pa08/halftoneband.h"

class QStartPage;
struct HalftoneKernelEntry;
struct HalftoneGeometry;

// Overwrites a contone raster (six planes of 4,800 bytes: C, M, Y, K, c, m)
// with line `line` of test pattern `mode` (1 or 2) of the light-ink print
// modes; writes nothing at or past `bytes`. From line 12,000 on the raster
// is left all zero.
void DrawDilutePattern(unsigned char* pixels, uint32_t bytes, uint16_t mode, uint32_t line);

class EHalftoneModule : public ZYTA::EObject {
 public:
  EHalftoneModule();
  ~EHalftoneModule() override;

  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  // The test aid "DiluteTest": on pages of descriptors 55, 85, 100 and 129
  // replaces the raster (`bytes` long) by the pattern row of the process-wide
  // line counter, which every call advances. 1.
  int DiluteTest(unsigned char* pixels, uint32_t bytes);
  static uint32_t DiluteLineCount();

  // The page's kernel; null outside a page.
  const Halftone* PageKernel() const { return m_pHalftone.get(); }

 private:
  int PageStart(QStartPage* page);
  int BuildKernel(const HalftoneKernelEntry& kernel, const HalftoneSetup& setup);
  int AllocateOutput(tagDIZRasterFormatType format, uint32_t bytes);
  int Raster(QRaster* raster);
  int PageEnd(ZYTA::QObject* item);
  // Converts the band's lines and pushes them on in order; 0 when one was
  // refused.
  int SendBand();
  // Kernels and band for a page whose kernel has `chains` line chains.
  int SetUpChains(const HalftoneKernelEntry& kernel, const HalftoneSetup& setup, unsigned chains, unsigned threads);
  int QueueLine(QRaster* raster);
  int Dispatch(ZYTA::QObject* item);
  void ReleasePage();
  void DescribeOutput(const HalftoneKernelEntry& kernel, uint32_t algorithmId, const HalftoneGeometry& g);
  int Fail(int32_t id, const char* text);

  ZYTA::SOURCEPAD* m_pSourcePad = nullptr;  // owned by the EObject base once added
  ZYTA::SINKPAD* m_pSinkPad = nullptr;      // likewise
  int32_t m_sb4Descriptor = 0;
  uint32_t m_b4Scale = 0;
  uint32_t m_b4Width = 0;
  QCMYKBinaryRaster m_BinaryRaster;  // never owns its data
  int16_t m_sb2DotCounts = 0;
  int16_t m_sb2DiluteTest = 0;
  std::unique_ptr<Halftone> m_pHalftone;
  std::unique_ptr<unsigned char[]> m_pbOutput;
  uint32_t m_b4InputPlanes = 0;  // contone planes the page's kernel reads
  QError m_Error;

  // Kernels of chains 1 and on (chain 0 is m_pHalftone); none where the
  // page converts line by line.
  std::unique_ptr<Halftone> m_apChainKernels[HalftoneBand::kMaxChains - 1];
  HalftoneBand m_Band;
};
