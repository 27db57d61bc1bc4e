// Text helpers of the two configuration readers. Conversions saturate: a
// number too large for its type takes the type's limit instead of wrapping.
#pragma once

#include <cstdio>
#include <string>

namespace scanlib {

// Longest line the readers take at once; a longer line is read as several.
constexpr int kMaxConfigLine = 4095;

// Removes leading and trailing white space in place; answers the first
// character that is kept.
char* TrimInPlace(char* s);

// Decimal integer: leading blanks and a sign allowed, stops at the first
// non-digit, 0 without digits.
int ToIntSaturating(const char* s);

// Decimal floating point in the C locale (a front end's locale never turns
// "215.9" into 215), 0.0 without a number.
double ToDoubleC(const char* s);

// Hexadecimal number as scanf's %x reads it (white space, sign, optional
// 0x prefix); *end is moved past it. False when no digit follows.
bool ParseHex(const char*& s, int& value);

// A run of non-blank characters as scanf's %s reads it; false when none.
bool ParseWord(const char*& s, const char*& word, size_t& length);

// Reads the next line of at most kMaxConfigLine characters (as fgets does
// with a 4096-byte buffer), without its line feed. False at the end.
bool ReadConfigLine(FILE* f, char (&line)[kMaxConfigLine + 1]);

// A device text that cannot move the fields of a device name: '/', ':' and
// control characters become '_'.
std::string SafeNameField(const std::string& s);

// Colon field `index` of a text (counting from 0), or empty.
std::string ColonField(const std::string& text, int index);

}  // namespace scanlib
