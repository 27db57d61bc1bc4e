// A band of lines that a halftone element converts on several threads: what
// the kernels of its page do not couple runs side by side, each kernel's
// lines in their order, and the band's binary rasters go on afterwards in
// the order the lines came.
//
// Two kinds of independence are used. Line chains: where line l touches
// only the rows of chain l mod chains, one kernel per chain, each given only
// its chain's lines, makes the dots of one kernel given every line. Parts:
// a kernel whose planes fall into parts that share no error
// (Halftone::Parts) converts each part of a line apart. The band's jobs are
// every chain times every part.
//
// The band copies each line's contone (the sender may reuse its buffer once
// its push answers) and owns one binary raster per line; memory stays at
// kLines lines. One element thread uses a band at a time.
#pragma once

#include <cvn/workers.h>
#include <diz/qraster.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "pa08/halftone.h"

class HalftoneBand {
 public:
  // As many lines as the hand-off behind the halftoning takes without
  // making its sender wait (diz/estagehandoff.h): a band sent on in one go
  // then never stalls the element while the stage behind catches up.
  static constexpr size_t kLines = 16;
  static constexpr unsigned kMaxChains = 4;

  struct Line {
    std::unique_ptr<unsigned char[]> in, out;
    uint32_t inCapacity = 0;
    uint32_t xStart = 0, yStart = 0, start = 0, end = 0;  // the contone raster's
  };

  // Converts on `threads` threads (the caller's among them) with `kernels`,
  // one per chain, `chains` of them (at most kMaxChains), each of its parts;
  // output rasters of `outBytes`. False (and the band inactive) where it
  // has nothing to run side by side, or its threads or memory cannot be had.
  bool SetUp(unsigned threads, Halftone* const* kernels, unsigned chains, uint32_t outBytes) {
    Release();
    if (chains == 0 || chains > kMaxChains || !kernels[0]) return false;
    const unsigned parts = kernels[0]->Parts();
    const unsigned jobs = chains * parts;
    const unsigned workers = threads < jobs ? threads : jobs;
    if (workers < 2) return false;
    if (!m_pPool || m_pPool->Threads() != workers) {
      m_pPool.reset(new (std::nothrow) cvn::WorkerPool(workers));
      if (!m_pPool || m_pPool->Threads() != workers) {
        m_pPool.reset();
        return false;
      }
    }
    for (Line& line : m_aLines) {
      line.out.reset(new (std::nothrow) unsigned char[outBytes]);
      if (!line.out) {
        Release();
        return false;
      }
      std::memset(line.out.get(), 0, outBytes);
    }
    for (unsigned c = 0; c < chains; ++c) m_apKernels[c] = kernels[c];
    m_b4Chains = chains;
    m_b4Parts = parts;
    return true;
  }

  bool Active() const { return m_b4Chains != 0; }
  bool Full() const { return m_nLines == kLines; }

  // Takes a copy of the contone raster and its place: the line, or null
  // when its room cannot be had.
  Line* Queue(const QRaster& raster) {
    Line* line = Queue(raster.m_pbRasterData, raster.m_b4BytesPerRaster);
    if (line) {
      line->xStart = raster.m_b4XStart;
      line->yStart = raster.m_b4YStart;
      line->start = raster.m_b4XStartOffsetPixel;
      line->end = raster.m_b4XEndOffsetPixel;
    }
    return line;
  }

  // Converts the queued lines and sends each on in the order it came, as
  // `out` (its span scaled by `scale` on a line `width` contone pixels
  // wide) through `push`, which answers 1 when the line was taken; an
  // inactive or empty band sends nothing and answers 1. Every
  // line goes on even after a refusal: the stage behind decides what a
  // refused page keeps. The band is empty afterwards; `out` still points at
  // the last line's buffer. 0 when any line was refused.
  template <typename Push>
  int SendOn(QRaster& out, uint32_t scale, uint32_t width, Push push) {
    if (!Active() || m_nLines == 0) return 1;
    Convert();
    int sent = 1;
    for (size_t i = 0; i < m_nLines; ++i) {
      const Line& line = m_aLines[i];
      out.m_b4XStart = line.xStart;
      out.m_b4YStart = line.yStart;
      out.m_b4XStartOffsetPixel = scale * line.start;
      out.m_b4XEndOffsetPixel = scale * line.end;
      out.m_b4PixelsPerRaster = scale * width;
      out.m_pbRasterData = line.out.get();
      if (!push()) sent = 0;
    }
    m_nLines = 0;
    return sent;
  }

  // Drops the lines and the kernels (not owned); the workers stay for the
  // next page.
  void Release() {
    for (Line& line : m_aLines) {
      line.in.reset();
      line.out.reset();
      line.inCapacity = 0;
    }
    for (Halftone*& kernel : m_apKernels) kernel = nullptr;
    m_nLines = 0;
    m_b4Chains = 0;
    m_b4Parts = 1;
  }

 private:
  // Takes a copy of the raster's `bytes` contone bytes: the line to fill in,
  // or null when its room cannot be had.
  Line* Queue(const unsigned char* data, uint32_t bytes) {
    Line& line = m_aLines[m_nLines];
    if (line.inCapacity < bytes) {
      line.in.reset(new (std::nothrow) unsigned char[bytes]);
      line.inCapacity = line.in ? bytes : 0;
      if (!line.in) return nullptr;
    }
    std::memcpy(line.in.get(), data, bytes);
    ++m_nLines;
    return &line;
  }

  // Converts every queued line into its binary raster.
  void Convert() {
    if (m_nLines == 0) return;
    m_pPool->ParallelFor(size_t{m_b4Chains} * m_b4Parts, [this](size_t job) {
      const unsigned chain = static_cast<unsigned>(job / m_b4Parts), part = static_cast<unsigned>(job % m_b4Parts);
      Halftone* kernel = m_apKernels[chain];
      for (size_t i = 0; i < m_nLines; ++i) {
        Line& line = m_aLines[i];
        if (line.yStart % m_b4Chains == chain)
          kernel->ConvertPart(part, line.in.get(), line.out.get(), line.yStart, line.start, line.end);
      }
    });
  }


  Line m_aLines[kLines];
  size_t m_nLines = 0;
  Halftone* m_apKernels[kMaxChains] = {};
  unsigned m_b4Chains = 0;  // 0: inactive
  unsigned m_b4Parts = 1;
  std::unique_ptr<cvn::WorkerPool> m_pPool;
};
