// The job engine's view of a receiver that prints a document page by page.
// Printer data that a destination produces leaves through the IO write
// function (bytes, length) -> result, which the print engine sets.
#pragma once

#include <string>

typedef int (*DestinationIOWrite)(unsigned char* bytes, int length);

class Destination {
 public:
  virtual ~Destination();
  virtual bool initialize() = 0;
  virtual bool startDoc() = 0;
  virtual bool startPage() = 0;
  // One raster line; `line` counts from 0 within the page.
  virtual bool sendBand(unsigned char* data, unsigned line, unsigned linePixels, unsigned lineBytes) = 0;
  virtual bool endPage(bool abort) = 0;
  virtual bool endDoc(bool abort) = 0;
  virtual void setIOWrite(DestinationIOWrite write) = 0;
  // What the receiver refused in the operation that failed last, in words
  // for a person ("the print quality, engine status 21"); empty when it
  // cannot tell.
  virtual std::string refusal() const;
};
