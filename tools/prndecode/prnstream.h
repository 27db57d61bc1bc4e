// A Marrowen printer stream (.prn) read back: every command in order with
// its length fields checked against the command set, swaths with their
// segment planes decoded, raster pages with their lines and planes rebuilt
// and the dot counts of swath headers and raster blocks checked against
// the dots that arrive. Reading stops at the first inconsistency.
//
// Widths the stream does not carry: a delta-coded row whose plane (or, for
// whole lines, page) no raw block has shown yet is rebuilt as wide as the
// block's pixels (times the job's planes for whole lines); a command that
// reaches past that width is an inconsistency. On a page of file type 47
// (slot resolutions differ) with four planes, the fourth plane is the
// slot-2 one and is as much narrower as the job information's slot-2
// horizontal resolution is below slot 1's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace prn {

struct Limits {
  uint64_t maxDecodedBytes = uint64_t{1} << 30;  // all planes and lines together
};

// One command as it stands in the stream.
struct Command {
  size_t offset = 0;
  size_t length = 0;  // with its data
  std::string text;   // a readable line
};

struct Segment {
  uint8_t color = 0;
  uint8_t compression = 0;  // the segment header's code: 0 none, 1 word mask, 2 units
  uint32_t dataSize = 0;
  uint32_t sendSize = 0;
  uint32_t bytesPerFireGroup = 0;
  std::vector<uint8_t> plane;  // dataSize bytes, fire group after fire group
};

// The job information's fields that say where swaths land (its 16-bit
// little-endian words, named by their byte offset in the comments).
struct JobInformation {
  uint32_t fileType = 0;                // 8
  uint32_t horizontalRes[2] = {0, 0};   // slots 1 and 2: 10, 62
  uint32_t planes = 0;                  // 12
  uint32_t printableWidthDots = 0;      // 14, at slot 1's horizontal resolution
  uint32_t printableHeight = 0;         // 16, in the page's lines
  uint32_t leftStart = 0;               // 20
  uint32_t topStart = 0;                // 22, sent shifted right by 2
  uint32_t verticalAlignment = 0;       // 28, in the engines' rows
  uint32_t nonDraftBidi[2] = {0, 0};    // slots 1 and 2: 32, 30
  uint32_t skewValue = 0;               // 34
  uint32_t draftBidi[2] = {0, 0};       // slots 1 and 2: 38, 36
  uint32_t verticalRes = 0;             // 40
  uint32_t slot1Offset[2] = {0, 0};     // slot 1 printing right to left, left to right: 46, 44
  uint32_t slot2Offset = 0;             // 68
  uint32_t nozzleOffset[3] = {0, 0, 0};  // slot 1's colour columns: 48, 50, 52
};

struct PaperInformation {
  uint8_t flags = 0;         // byte 6: bit 1 edge to edge
  uint8_t mediaCode = 0;     // byte 7
  uint8_t resolutionCode = 0;  // byte 9
  uint32_t width = 0;        // bytes 20-21
  uint8_t qualityCode = 0;   // byte 27
};

struct Swath {
  size_t offset = 0;
  uint8_t qualityCode = 0;   // byte 8
  uint8_t mediaCode = 0;     // byte 35
  uint16_t colorStart[3] = {0, 0, 0};  // bytes 22-27, three-colour layout
  uint8_t skewPattern = 0;   // byte 72
  // The sheet it prints on (counted from 0 by the paper loads), the paper
  // moved on that sheet before it (the load's move included), and the job
  // and paper information sent last before it (-1: none).
  size_t sheet = 0;
  uint64_t paperUnits = 0;
  int job = -1, paper = -1;
  uint8_t headLetter = 0, nextHeadLetter = 0;
  uint8_t direction = 0;  // 1 left to right, 0 otherwise
  uint8_t speed = 0;      // byte 10: twice the head's print speed
  uint8_t passes = 0;     // byte 36
  bool threeColor = false;
  uint16_t counts[3] = {0, 0, 0};  // fire groups of planes 0-2 (single plane: plane 0)
  uint16_t left = 0, nextLeft = 0, nextRight = 0;
  // The header's dot counts by plane: plane p's pair at 2p and 2p + 1 in the
  // three-colour layout, plane 0's one count at 0 in the single-plane one.
  uint32_t dots[6] = {0, 0, 0, 0, 0, 0};
  uint8_t endValue = 0;                  // 1, or 8 when another swath follows in the pass
  std::vector<Segment> segments;
};

struct RasterPage {
  size_t offset = 0;
  uint32_t fileType = 0;
  uint32_t pixels = 0;          // start-page item 21
  uint32_t rastersToBuffer = 0;  // item 36
  bool longStart = false;        // the 165-byte start with item 44
  uint32_t slot2InputCode = 0;   // item 44
  std::map<uint8_t, uint32_t> items;  // every start-page item's value by its number
  uint8_t end = 0xFF;           // the end-of-page byte; 0xFF while open
  uint32_t lineBytes = 0;       // whole lines, once known
  std::map<uint64_t, std::vector<uint8_t>> lines;                     // whole lines by line number
  std::map<uint8_t, std::map<uint64_t, std::vector<uint8_t>>> planes;  // by plane code, then line
  // Slot-1 and slot-2 horizontal resolutions when the slot-2 plane (code 3)
  // is the narrower one: a four-plane page whose slots differ; else 0, 0.
  uint32_t narrowPlaneRes[2] = {0, 0};
};

struct Document {
  std::vector<Command> commands;
  std::vector<Swath> swaths;
  std::vector<RasterPage> rasterPages;
  std::vector<JobInformation> jobs;
  std::vector<PaperInformation> papers;
  uint32_t jobPlanes = 0;                      // from the last job information
  uint32_t jobHorizontalRes[2] = {0, 0};       // slot 1 and slot 2, from the last job information
};

// Reads the whole stream; false at the first inconsistency, with the reason
// and the offset of the command it was found in (what came before stays).
bool Decode(const uint8_t* data, size_t size, Document* document, std::string* why, size_t* whereOffset,
            const Limits& limits = Limits());

}  // namespace prn
