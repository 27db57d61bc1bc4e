/* The entry point of the outside scan-correction library libscanadjust,
 * which the colour-correction step loads by the path and function name of
 * the model's feature file ("SCLIB", "SCFUNC"). It corrects `lines` lines
 * of `width` pixels, `stride` bytes apart, in place through the correction
 * table, and answers 0 on success. */
#ifndef SCANLIB_SCANADJUST_H
#define SCANLIB_SCANADJUST_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  TRIPLET_TYPE_GRAY = 0,
  TRIPLET_TYPE_RGB = 1,
  TRIPLET_TYPE_BGR = 2,
  TRIPLET_TYPE_UNKNOWN = 65535
} TRIPLET_TYPE;

typedef int (*SCANADJUST)(unsigned char* image, int width, int lines, int stride, TRIPLET_TYPE tripletType,
                          unsigned char* table, int tableSize);

#ifdef __cplusplus
}
#endif

#endif
