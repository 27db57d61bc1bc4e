// fwassert ends the program through the C library's assertion failure also
// in builds that switch assert() off.
#undef NDEBUG
#include <assert.h>

#include "zyta/fwstdcstring.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ZYTA {

// The C library calls may not be given null pointers. The wrappers check first and answer with the
// failure value of the wrapped call where it has one.
FILE* fwfopen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

int fwfclose(FILE* handle) { return handle ? std::fclose(handle) : EOF; }

Byte4Type fwfread(void* buffer, Byte4Type size, Byte4Type count, FILE* handle) {
  if (!buffer || !handle) return 0;
  // The result counts complete items, not bytes: with 10 bytes left, size 4 and count 3 give 2.
  return static_cast<Byte4Type>(std::fread(buffer, size, count, handle));
}

Byte4Type fwfwrite(const void* data, Byte4Type size, Byte4Type count, FILE* handle) {
  if (!data || !handle) return 0;
  return static_cast<Byte4Type>(std::fwrite(data, size, count, handle));
}

char* fwfgets(char* buffer, int size, FILE* handle) {
  if (!buffer || size <= 0 || !handle) return nullptr;
  return std::fgets(buffer, size, handle);
}

int fwfputs(const char* text, FILE* handle) { return (text && handle) ? std::fputs(text, handle) : EOF; }

int fwfputc(int character, FILE* handle) { return handle ? std::fputc(character, handle) : EOF; }

// A null handle counts as the end of the file, so a loop that reads until the end stops.
int fwfeof(FILE* handle) { return handle ? std::feof(handle) : 1; }

// Null is passed on deliberately unchecked here: fflush then flushes all open output streams.
int fwflush(FILE* handle) { return std::fflush(handle); }

long fwftell(FILE* handle) { return handle ? std::ftell(handle) : -1L; }

int fwfseek(FILE* handle, int32_t offset, uint8_t origin) {
  if (!handle) return 0;
  // Origin 0 is the start and 1 the current position; every other value means the end. The result
  // is 1 for success, the reverse of fseek.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return std::fseek(handle, offset, whence) == 0 ? 1 : 0;
}

void fwrewind(FILE* handle) {
  if (handle) std::rewind(handle);
}

int fwfgetc(FILE* handle) { return handle ? std::fgetc(handle) : EOF; }

int fwfprintf(FILE* handle, const char* format, ...) {
  if (!handle || !format) return -1;
  va_list args;
  va_start(args, format);
  char small[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, so it gets a copy and the original stays usable
  // for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return -1;
  }
  char* text = small;
  // The length n leaves out the terminator. A text of 511 characters fits the stack buffer, while
  // 512 need 513 bytes and go to the heap.
  if (static_cast<size_t>(n) >= sizeof small) {
    text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!text) {
      va_end(args);
      return -1;
    }
    std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
  }
  va_end(args);
  // Writing by length also keeps zero bytes that a %c conversion may have produced. After a write
  // error the result is the smaller number of bytes written, not -1.
  size_t written = std::fwrite(text, 1, static_cast<size_t>(n), handle);
  if (text != small) std::free(text);
  return static_cast<int>(written);
}

// Returns -1 for a formatting error and also for a cut text, but a cut text stays in the buffer,
// terminated. With size 4, "abcd" leaves "abc" and returns -1.
int fwvsprintf(char* buffer, Byte4Type size, const char* format, va_list args) {
  if (!buffer || size == 0 || !format) return -1;
  int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  return static_cast<Byte4Type>(n) >= size ? -1 : n;
}

int fwsprintf(char* buffer, Byte4Type size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fwvsprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

// There is room for one target only, so the format may store a single value, and its type must
// match what the pointer refers to.
int fwsscanf(const char* text, const char* format, void* target) {
  if (!text || !format) return EOF;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return std::sscanf(text, format, target);
#pragma GCC diagnostic pop
}

void* fwmalloc(Byte4Type size) { return std::malloc(size); }

void fwfree(void* pointer) {
  if (pointer) std::free(pointer);
}

// Allocates a new block, copies the smaller of both sizes and then frees the old one. On failure
// the pointer and its block stay as they were. The caller must state the true old size, because
// that many bytes may be read, and a new size of 0 still gives a block of one byte.
int fwrealloc(void*& pointer, Byte4Type oldSize, Byte4Type newSize) {
  void* block = std::malloc(newSize ? newSize : 1);
  if (!block) return 0;
  if (pointer) {
    std::memcpy(block, pointer, oldSize < newSize ? oldSize : newSize);
    std::free(pointer);
  }
  pointer = block;
  return 1;
}

void* fwmemcpy(void* target, const void* source, int32_t count) {
  // The count is signed, and a negative one would become a huge size_t. Counts of 0 or less copy
  // nothing.
  if (count > 0 && target && source) std::memcpy(target, source, static_cast<size_t>(count));
  return target;
}

void* fwmemset(void* target, int byte, int32_t count) {
  if (count > 0 && target) std::memset(target, byte, static_cast<size_t>(count));
  return target;
}

size_t fwstrlen(const char* text) { return text ? std::strlen(text) : 0; }

int fwstrcmp(const char* a, const char* b) {
  // Two null pointers are equal, and null sorts before every text, including the empty one.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return std::strcmp(a, b);
}

int fwstricmp(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return strcasecmp(a, b);
}

char* fwstrchr(const char* text, int character) {
  // The result points into the text that was passed in, so it must not be written through if that
  // text is constant.
  return text ? const_cast<char*>(std::strchr(text, character)) : nullptr;
}

char* fwstrstr(const char* text, const char* pattern) {
  return (text && pattern) ? const_cast<char*>(std::strstr(text, pattern)) : nullptr;
}

// Copies at most count characters, always terminates, and returns the copied length or -1 when the
// target is too small. Target size 8, "abc" and count 5 copy three characters, zero bytes 3 and 4
// and return 3. Target size 4, "abcdef" and count 6 leave "abc" and return -1.
int fwstrncpy(char* target, Byte4Type targetSize, const char* source, Byte4Type count) {
  if (!target || targetSize == 0) return -1;
  if (!source) source = "";
  size_t want = strnlen(source, count);
  bool cut = want >= targetSize;
  size_t copy = cut ? targetSize - 1 : want;
  std::memcpy(target, source, copy);
  // strncpy pads with zeros up to count; keep that within the target.
  size_t padTo = count < targetSize ? count : targetSize;
  // When count ends the copy before the source does, strncpy would write no terminator. With count
  // 3, "abcdef" and target size 8, padTo rises from 3 to 4 and makes room for it.
  if (padTo < copy + 1) padTo = copy + 1;
  std::memset(target + copy, 0, padTo - copy);
  return cut ? -1 : static_cast<int>(copy);
}

// A result of -1 means a missing target or a cut text; the cut text is still terminated. Callers
// that cannot accept a shortened text, such as FWPLUGIN with its path, must check for it.
int fwstrcpy(char* target, Byte4Type targetSize, const char* source) {
  if (!target || targetSize == 0) return -1;
  if (!source) source = "";
  size_t want = std::strlen(source);
  bool cut = want >= targetSize;
  size_t copy = cut ? targetSize - 1 : want;
  std::memcpy(target, source, copy);
  target[copy] = '\0';
  return cut ? -1 : static_cast<int>(copy);
}

int fwstrncat(char* target, Byte4Type targetSize, const char* source, Byte4Type count) {
  if (!target || targetSize == 0) return -1;
  size_t have = strnlen(target, targetSize);
  if (have >= targetSize) return -1;  // no terminator within the buffer
  if (!source) source = "";
  size_t want = strnlen(source, count);
  // The terminator needs a byte too, so an exact fit already counts as cut. With target size 8,
  // "abcde" plus "xyz" gives 5 + 3 >= 8, copies two characters, leaves "abcdexy" and returns -1.
  bool cut = have + want >= targetSize;
  size_t copy = cut ? targetSize - 1 - have : want;
  std::memcpy(target + have, source, copy);
  target[have + copy] = '\0';
  return cut ? -1 : static_cast<int>(have + copy);
}

char* fwstrupr(char* text) {
  if (!text) return text;
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

int32_t fwatoi(const char* text) {
  if (!text) return 0;
  // Reading stops at the first non-digit: "12px" gives 12 and "abc" gives 0, which cannot be told
  // from a real "0".
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

int32_t fwatol(const char* text) { return fwatoi(text); }

unsigned long fwstrtoul(const char* text, char** end, uint8_t base) {
  if (!text) {
    // For null text the end pointer becomes null too, so a caller must not read through it
    // unchecked.
    if (end) *end = nullptr;
    return 0;
  }
  return std::strtoul(text, end, base);
}

clock_t fwclock() { return std::clock(); }

// POSIX systems with XSI fix CLOCKS_PER_SEC at one million, so a difference of fwclock values
// divided by this gives seconds of processor time.
Byte4Type fwgetclockspersec() { return 1000000; }

void fwassert(Byte4Type b4Expression) {
  if (!b4Expression) __assert_fail("b4Expression", "fwstdcstring", 71, "void ZYTA::fwassert(Byte4Type)");
}

}  // namespace ZYTA
