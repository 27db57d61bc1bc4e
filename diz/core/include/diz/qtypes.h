// Type numbers of the engine's queue items (the 16-bit type of QObject).
// Receivers switch on these; 12 is not used.
#pragma once

#include <diz/dizenums.h>

enum DIZQObjectType : unsigned short {
  QT_RASTER = 0,  // QObject and the raster bases
  QT_START_DOC = 1,
  QT_START_PAGE = 2,
  QT_END_PAGE = 3,
  QT_END_DOC = 4,
  QT_RGB_CONTONE_RASTER = 5,
  QT_CMYK_CONTONE_RASTER = 6,
  QT_CMYK_BINARY_RASTER = 7,
  QT_SWATH = 8,
  QT_PRINT_COMMAND = 9,
  QT_DROP_COUNTS = 10,
  QT_ERROR = 11,
  QT_SWATH_SIZE = 13,
};
