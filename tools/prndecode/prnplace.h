// Where the printer fires the dots of a swath stream. Each swath bit is a
// nozzle (the head's nozzle map for the swath's direction) in a column of
// the swath. Its row: the paper moved before the swath (each swath's move
// to the nearest row, as moves carry corrections of less than a row), the
// nozzle's line on the head, the job's vertical alignment. Its position:
// the swath's left position less the slot's offset in the job information,
// then the colour's start, the fire group and the nozzle's horizontal
// offset, column by column at the head's firing pitch. The heads of
// families 4 (pb08, pc08), 5 (pa08) and 6 are known by their letters.
//
// What the stream does not carry is taken as the engines set it: every
// nozzle of a head prints (no window narrower than the head); the page's
// pixels are square; a job's vertical alignment moves one head's rows only
// when the document prints from both slots. The pa08 engine's skew and
// colour-column corrections are not in the stream: the nozzles they move
// show a column off. Lines the dot management packs (the glossy
// photo modes) show as packed. Family 6 sends no job information: its
// pages print from a left start of 0 at the alignment values the engines
// print with when the printer gives none, with the family's default head
// offsets, on a page of 600 pixels to the inch as tall as its dots reach.
#pragma once

#include "prnstream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prn {

enum class Ink : uint8_t { kCyan, kMagenta, kYellow, kBlack, kLightCyan, kLightMagenta };

// The swaths of one sheet and the grid they are drawn on: the page's own
// pixels (its input resolution, found from the printable width in printer
// dots against the paper width), the printable area's size in them.
struct SwathSheet {
  size_t firstSwath = 0, swathCount = 0;  // of Document::swaths
  uint32_t resolution = 0;                 // pixels to the inch, both ways
  uint64_t width = 0, height = 0;
};

// The sheets of the stream's swaths, in order.
std::vector<SwathSheet> SwathSheets(const Document& doc);

// Calls `dot` for every dot of the sheet's swaths with its pixel, from the
// printable area's top left (it may lie outside), and its ink. A swath or
// segment whose head, resolutions or fire groups are not known is left
// out: then false, with the first such reason.
using DotSink = std::function<void(int64_t x, int64_t y, Ink ink)>;
bool PlaceSheetDots(const Document& doc, const SwathSheet& sheet, const DotSink& dot, std::string* why);

}  // namespace prn
