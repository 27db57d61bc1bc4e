// Stand-ins the dot-management tests load as a plug-in: a dot-management
// object that records its calls and answers as told ("RecordingDotManagement"),
// and the Dorminth dot management with a recording raster filter
// ("FilteringDorminthDotManagement"). The filter reads and writes exactly the
// bytes the glossy filters do, in buffers of exactly the sizes they allocate,
// so the sanitizer sees any line handed to it that does not fit. What they
// saw is kept in Recorded(), which the test reads directly (it links this
// library too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dmstub {

struct Answers {
  int startDocument = 1;
  int startPage = 1;
  uint32_t sameWidth = 0;
  uint8_t inputColors = 3;
  bool refuseLines = false;   // ProcessRaster answers null
  bool secondLine = false;    // GetSecondRaster answers a line
  int endPage = 1;
  int endDocument = 1;
  // The recording filter.
  bool makeFilter = true;
  int initializeFilter = 1;
};

struct Record {
  Answers answers;
  std::vector<std::string> calls;  // every call, with its arguments, in order
  int liveObjects = 0;             // dot-management objects and filters that exist now
  std::vector<unsigned char> first, second;  // the lines the recording object hands out
  // The buffers of the last filter made: line 1, line 2 (three-level input),
  // the expansion.
  const unsigned char* filterLine1 = nullptr;
  const unsigned char* filterLine2 = nullptr;
  const unsigned char* filterExpansion = nullptr;
};

__attribute__((visibility("default"))) Record& Recorded();
// Clears the record and sets the answers.
__attribute__((visibility("default"))) void Reset(const Answers& answers = Answers());

}  // namespace dmstub
