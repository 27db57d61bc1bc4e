// Tiny CUPS rasters written by the tests: RGB pages whose pixels say where
// they stand, so a turned or mirrored page can be checked pixel by pixel.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cvntest/tempdir.h"

namespace rastertest {

// 8-bit chunky RGB at 300 dpi; the caller changes what a case needs.
inline cups_page_header2_t rgbHeader(unsigned width, unsigned height) {
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  h.HWResolution[0] = h.HWResolution[1] = 300;
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = width * 3;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_RGB;
  h.cupsNumColors = 3;
  h.PageSize[0] = 612;
  h.PageSize[1] = 792;
  h.cupsPageSize[0] = 612;
  h.cupsPageSize[1] = 792;
  return h;
}

// Pixel (page, row, column): three bytes that differ for every position.
inline std::vector<unsigned char> pixel(int page, int row, int col) {
  return {static_cast<unsigned char>(page), static_cast<unsigned char>(row), static_cast<unsigned char>(col)};
}

inline std::vector<unsigned char> line(int page, int row, unsigned width) {
  std::vector<unsigned char> l;
  for (unsigned c = 0; c < width; ++c) {
    auto p = pixel(page, row, static_cast<int>(c));
    l.insert(l.end(), p.begin(), p.end());
  }
  return l;
}

struct Page {
  cups_page_header2_t header;
  // Lines actually written (fewer than the header's height cuts the raster).
  int linesWritten;
};

// Writes the pages into `path`; the last page may be cut short, which
// ends the file there.
inline bool writeRaster(const std::string& path, const std::vector<Page>& pages) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  bool ok = r != nullptr;
  off_t cut = -1;
  for (size_t p = 0; ok && p < pages.size(); ++p) {
    cups_page_header2_t h = pages[p].header;
    ok = cupsRasterWriteHeader2(r, &h) != 0;
    for (int row = 0; ok && row < pages[p].linesWritten; ++row) {
      auto l = line(static_cast<int>(p + 1), row, h.cupsWidth);
      ok = cupsRasterWritePixels(r, l.data(), static_cast<unsigned>(l.size())) == l.size();
    }
    if (pages[p].linesWritten < static_cast<int>(h.cupsHeight)) cut = lseek(fd, 0, SEEK_CUR);
  }
  if (r) cupsRasterClose(r);
  if (cut >= 0) ok = ok && ftruncate(fd, cut) == 0;
  close(fd);
  return ok;
}

inline std::vector<Page> pages(int count, unsigned width, unsigned height) {
  return std::vector<Page>(static_cast<size_t>(count), Page{rgbHeader(width, height), static_cast<int>(height)});
}

}  // namespace rastertest
