// The CUPS option and raster calls the filter's job record makes, behind
// one virtual layer so a test can stand in for the CUPS library.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

class CUPSApiWrapper {
 public:
  virtual ~CUPSApiWrapper();
  virtual cups_raster_t* CupsRasterOpen(int fd, cups_mode_t mode);
  virtual void CupsRasterClose(cups_raster_t* raster);
  virtual unsigned CupsRasterReadHeader(cups_raster_t* raster, cups_page_header2_t* header);
  virtual unsigned CupsRasterWriteHeader(cups_raster_t* raster, cups_page_header2_t* header);
  virtual unsigned CupsRasterReadPixels(cups_raster_t* raster, unsigned char* buffer, unsigned length);
  virtual unsigned CupsRasterWritePixels(cups_raster_t* raster, unsigned char* buffer, unsigned length);
  virtual int CupsTempFd(char* name, int length);
  virtual int CupsParseOptions(const char* text, int count, cups_option_t** options);
  virtual void CupsFreeOptions(int count, cups_option_t* options);
  virtual const char* CupsGetOption(const char* name, int count, cups_option_t* options);
};
