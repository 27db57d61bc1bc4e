// Thin layer over the C library used by the framework and the engine
// libraries for files, memory and strings.
//
// Bounded by design: every function that writes text into a caller's buffer
// takes that buffer's size, never writes past it, always terminates, and
// answers -1 when the text had to be cut. There are no unbounded forms.
// Failures are reported by results only; nothing is printed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "zyta/types.h"

namespace ZYTA {

// Files.
FILE* fwfopen(const char* path, const char* mode);
int fwfclose(FILE* handle);
Byte4Type fwfread(void* buffer, Byte4Type size, Byte4Type count, FILE* handle);
Byte4Type fwfwrite(const void* data, Byte4Type size, Byte4Type count, FILE* handle);
char* fwfgets(char* buffer, int size, FILE* handle);
int fwfputs(const char* text, FILE* handle);
int fwfputc(int character, FILE* handle);  // the byte written (0..255) or -1
int fwfeof(FILE* handle);
int fwflush(FILE* handle);
long fwftell(FILE* handle);
// origin 0 = start, 1 = current position, anything else = end; 1 on success.
int fwfseek(FILE* handle, int32_t offset, uint8_t origin);
void fwrewind(FILE* handle);
// The next byte as 0..255, or -1 (EOF) at the end or on error, so that the
// byte 0xFF is not mistaken for the end.
int fwfgetc(FILE* handle);
// Formats and writes the whole text; answers the bytes written, -1 on
// failure.
int fwfprintf(FILE* handle, const char* format, ...) ZYTA_PRINTF(2, 3);

// Formatting into a caller's buffer of `size` bytes: answers the length of
// the text, or -1 when it was cut (the buffer then holds the cut text) or
// on a null buffer, zero size or formatting error.
int fwsprintf(char* buffer, Byte4Type size, const char* format, ...) ZYTA_PRINTF(3, 4);
int fwvsprintf(char* buffer, Byte4Type size, const char* format, va_list args);
// sscanf with a single target. Give "%s" conversions a width.
int fwsscanf(const char* text, const char* format, void* target);

// Memory.
void* fwmalloc(Byte4Type size);
void fwfree(void* pointer);  // null is ignored
// Grows or shrinks `pointer` to newSize bytes keeping min(old, new) bytes;
// a null pointer only allocates. 0 (old block kept) when allocation fails.
int fwrealloc(void*& pointer, Byte4Type oldSize, Byte4Type newSize);
template <typename T>
int fwrealloc(T*& pointer, Byte4Type oldSize, Byte4Type newSize) {
  void* p = pointer;
  int rv = fwrealloc(p, oldSize, newSize);
  pointer = static_cast<T*>(p);
  return rv;
}
// Nothing happens for counts of 0 or below.
void* fwmemcpy(void* target, const void* source, int32_t count);
void* fwmemset(void* target, int byte, int32_t count);

// Strings. Every name, key and section comparison of the framework goes
// through fwstrcmp: exact and case-sensitive.
size_t fwstrlen(const char* text);
int fwstrcmp(const char* a, const char* b);
int fwstricmp(const char* a, const char* b);
char* fwstrchr(const char* text, int character);
char* fwstrstr(const char* text, const char* pattern);
// Copies at most `count` characters of `source` into `target` (room for
// `targetSize` bytes), pads with zeros up to min(count, targetSize) like
// strncpy, and always leaves a terminator. Answers the number of characters
// copied, -1 when targetSize cut the copy (or a null/zero-size target).
int fwstrncpy(char* target, Byte4Type targetSize, const char* source, Byte4Type count);
// Whole-string copy with the same rules.
int fwstrcpy(char* target, Byte4Type targetSize, const char* source);
// Appends at most `count` characters; answers the new length, -1 when cut
// (or when `target` holds no terminator within targetSize).
int fwstrncat(char* target, Byte4Type targetSize, const char* source, Byte4Type count);
char* fwstrupr(char* text);  // in place
int32_t fwatoi(const char* text);
int32_t fwatol(const char* text);
unsigned long fwstrtoul(const char* text, char** end, uint8_t base);

// Time and checks.
clock_t fwclock();
Byte4Type fwgetclockspersec();  // 1,000,000, the unit of fwclock
// Ends the program through the C library's assertion failure when zero.
void fwassert(Byte4Type b4Expression);

}  // namespace ZYTA
