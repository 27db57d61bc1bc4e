// The raster lines of one page, as the print filter reads them. Both
// deliverables compile this one definition (slot order is fixed).
#pragma once

class PageData {
 public:
  virtual ~PageData();
  // Another raster line of the page is available.
  virtual bool hasLine() = 0;
  // Copies the next line into `buffer` (the job's BytesPerLine bytes) and
  // answers the number of bytes; 0 or less means no line.
  virtual int getLine(unsigned char* buffer) = 0;
};
