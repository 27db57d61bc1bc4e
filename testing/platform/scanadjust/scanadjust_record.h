/* What the libscanadjust stand-in remembers of its calls, for tests that
 * load the same library (dlopen of the same path gives the same copy). */
#ifndef CVN_SCANADJUST_RECORD_H
#define CVN_SCANADJUST_RECORD_H

#include "scanlib/scanadjust.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int calls;
  unsigned char* image;
  int width;
  int lines;
  int stride;
  TRIPLET_TYPE tripletType;
  unsigned char* table;
  int tableSize;
} ScanAdjustRecord;

/* The number of calls and the arguments of the last one. */
typedef void (*ScanAdjustGetRecordFn)(ScanAdjustRecord* out);
/* Forgets every call. */
typedef void (*ScanAdjustClearRecordFn)(void);

#ifdef __cplusplus
}
#endif

#endif
