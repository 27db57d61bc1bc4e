// The Tessik print mode as the swath builder drives it: the descriptor
// records of the pa08 modes, the core's page-start order and a readable
// account of what the mode answered. Shared by pmiprobe-pa08 and the
// print-mode tests.
#pragma once

#include <diz/printhead.h>
#include <tessik/hpepfactory.h>
#include <tessik/tessikpmi.h>
#include <tessik/tessiksetups.h>
#include <zyta/properties.h>

#include "pmidrive.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace tessikdrive {

// Resolutions of a descriptor's record, slot 1 then slot 2: vertical and
// horizontal output, vertical and horizontal input.
struct Resolutions {
  int descriptor;
  unsigned slot[2][4];
};

// The pa08 modes' records; the numbers no swath setup writes (2, 116, 117,
// 131, 132, 149, 150) carry the resolutions their set-up names.
inline const Resolutions* FindResolutions(int descriptor) {
  static const Resolutions kTable[] = {
      {2, {{300, 300, 300, 300}, {300, 300, 300, 300}}},
      {3, {{300, 300, 300, 300}, {300, 300, 300, 300}}},
      {4, {{300, 300, 300, 300}, {300, 300, 300, 300}}},
      {6, {{600, 300, 600, 300}, {600, 300, 600, 300}}},
      {48, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {49, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {50, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {55, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {65, {{1200, 2400, 1200, 2400}, {1200, 2400, 1200, 2400}}},
      {66, {{1200, 2400, 1200, 2400}, {1200, 2400, 1200, 2400}}},
      {69, {{1200, 2400, 1200, 2400}, {1200, 2400, 1200, 2400}}},
      {79, {{1200, 4800, 1200, 1200}, {1200, 4800, 1200, 1200}}},
      {80, {{1200, 4800, 1200, 1200}, {1200, 4800, 1200, 1200}}},
      {81, {{2400, 2400, 2400, 2400}, {2400, 2400, 2400, 2400}}},
      {85, {{1200, 4800, 1200, 1200}, {1200, 4800, 1200, 1200}}},
      {93, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {100, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {104, {{600, 300, 600, 300}, {600, 300, 600, 300}}},
      {116, {{2400, 2400, 2400, 2400}, {2400, 2400, 2400, 2400}}},
      {117, {{2400, 1200, 2400, 1200}, {2400, 1200, 2400, 1200}}},
      {118, {{2400, 1200, 2400, 1200}, {2400, 1200, 2400, 1200}}},
      {119, {{2400, 2400, 2400, 2400}, {2400, 2400, 2400, 2400}}},
      {120, {{2400, 1200, 2400, 1200}, {2400, 1200, 2400, 1200}}},
      {121, {{2400, 1200, 2400, 1200}, {2400, 1200, 2400, 1200}}},
      {122, {{1200, 300, 600, 300}, {1200, 300, 600, 300}}},
      {123, {{1200, 1200, 1200, 600}, {1200, 1200, 1200, 600}}},
      {124, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {125, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {126, {{600, 300, 600, 300}, {1200, 300, 600, 300}}},
      {127, {{1200, 1200, 1200, 1200}, {1200, 600, 1200, 600}}},
      {128, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {129, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {130, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {131, {{1200, 1200, 1200, 1200}, {1200, 600, 1200, 600}}},
      {132, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {149, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
      {150, {{1200, 1200, 1200, 1200}, {1200, 1200, 1200, 1200}}},
  };
  for (const Resolutions& r : kTable)
    if (r.descriptor == descriptor) return &r;
  return nullptr;
}

// The slot-2 cartridge a mode expects: the photo head for modes that print
// three colours there, else the black head.
inline int Slot2TypeFor(int descriptor) {
  const TessikSetupRow* row = FindTessikSetup(descriptor);
  return row && row->queues[1] == 3 ? 2 : 3;
}

// One page as the swath builder starts it.
struct Page {
  int descriptor = 50;
  int slot1Type = 4;
  int slot2Type = 0;  // 0: the mode's own (Slot2TypeFor)
  unsigned short rowBytes[2] = {600, 600};
  unsigned short verticalAdjust = 14;
  unsigned pageRasters = 13200;
  unsigned edgeToEdge = 0;
  unsigned subFamily = 16;
  unsigned short skew[2] = {8, 8};
  unsigned short headHeights[2] = {40, 40};
  unsigned short nearValues[2][3] = {{40, 40, 40}, {40, 40, 40}};
  unsigned dualHead = 0;
  // Resolutions of the record (as in Resolutions::slot) when the caller
  // gives them, else the mode's own.
  bool resolutionsGiven = false;
  unsigned resolutions[2][4] = {};
};

inline tagBinaryDescriptorInfo Record(const Page& page) {
  tagBinaryDescriptorInfo d{};
  d.sb4Descriptor = page.descriptor;
  d.sb4Slot1Type = page.slot1Type;
  d.sb4Slot2Type = page.slot2Type ? page.slot2Type : Slot2TypeFor(page.descriptor);
  const Resolutions* r = FindResolutions(page.descriptor);
  const unsigned(*res)[4] = page.resolutionsGiven ? page.resolutions : r ? r->slot : nullptr;
  if (res) {
    d.b4Slot1VerticalRes = res[0][0];
    d.b4Slot1HorizontalRes = res[0][1];
    d.b4Slot1VerticalInputRes = res[0][2];
    d.b4Slot1HorizontalInputRes = res[0][3];
    d.b4Slot2VerticalRes = res[1][0];
    d.b4Slot2HorizontalRes = res[1][1];
    d.b4Slot2VerticalInputRes = res[1][2];
    d.b4Slot2HorizontalInputRes = res[1][3];
  }
  return d;
}

// The print mode as the swath builder gets it: by name from the factory.
inline std::unique_ptr<PrintModeInfo> Create() {
  FACTORY::PMITessikFactory factory;
  return std::unique_ptr<PrintModeInfo>(static_cast<PrintModeInfo*>(factory.CreateObject("TessikPMI")));
}

inline TessikPrintModeInfo& Tessik(PrintModeInfo& pmi) { return static_cast<TessikPrintModeInfo&>(pmi); }

// The core's page start: skews, SetMode, skew patterns, job and printer
// information, alignment values, heads, nozzle offsets. SetMode's answer.
inline uint32_t StartPage(PrintModeInfo& pmi, Page& page) {
  pmi.SetPrinterSubFamily(static_cast<tagPrinterSubFamily>(page.subFamily));
  pmi.SetSkewAdjust(CL_SLOT1, page.skew[0]);
  pmi.SetSkewAdjust(CL_SLOT2, page.skew[1]);
  const uint32_t result = pmi.SetMode(Record(page), page.rowBytes, page.verticalAdjust, page.pageRasters,
                                      page.edgeToEdge, static_cast<tagDIZCompressionType>(3), page.dualHead, 0,
                                      page.headHeights, static_cast<tagDIZMediaType>(1));
  if (result != 1) return result;
  unsigned char pattern = 0;
  pmi.GetSkewPattern(CL_SLOT1, &pattern);
  pmi.GetSkewPattern(CL_SLOT2, &pattern);
  PrintModeInfo::JobInfo jobs[2];
  pmi.GetJobInfo(jobs);
  PrintModeInfo::PrinterInfo printer;
  pmi.GetPrinterInfo(&printer);
  unsigned int present[2] = {1, 1};
  pmi.SetAlignmentAdjust(page.nearValues, page.nearValues, present);
  Printhead* heads[2];
  pmi.GetPrintheads(heads);
  short offsets[8];
  pmi.GetNozzleOffsets(&offsets[0], &offsets[1], &offsets[2], &offsets[3], &offsets[4], &offsets[5], &offsets[6],
                       &offsets[7]);
  return result;
}

inline std::string Join(const uint32_t* values, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text.empty() ? "-" : text;
}
inline std::string Join(const uint16_t* values, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text.empty() ? "-" : text;
}
inline std::string Join(const uint8_t* values, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text.empty() ? "-" : text;
}
inline std::string Pair(unsigned a, unsigned b) { return std::to_string(a) + "/" + std::to_string(b); }

// One line in the columns of the set-up tables: descriptor | set-up |
// queues | passes | advances | speed | multipliers | slot-2 split | one pass |
// swath types | direction types | shingle modes (set 0 slot 1 / set 0 slot
// 2 / set 1 slot 2) | bottom of page | segment orders | nozzle types | page
// rasters and vertical resolutions | swath offsets, group, mask sets.
inline std::string ModeLine(int descriptor, const TessikPrintModeInfo& pmi) {
  const TessikModeState& s = pmi.GetState();
  const TessikSetupRow* row = pmi.GetCurrentSetup();
  std::string line = std::to_string(descriptor) + " | " + (row ? row->name : "-");
  line += " | " + Pair(s.queuesNeeded[0], s.queuesNeeded[1]);
  line += " | " + Pair(s.headPasses[0], s.headPasses[1]);
  line += " | " + Join(s.advances, s.advanceCount);
  line += " | " + Pair(s.printSpeed[0], s.printSpeed[1]);
  line += " | " + Pair(s.unitMultiplier[0], s.unitMultiplier[1]);
  line += " | " + std::to_string(s.queueSplit[1]);
  line += " | " + std::to_string(s.onePassPrinting);
  std::string types;
  for (unsigned i = 0; i < s.swathTypeCount; ++i) types += (i ? "," : "") + std::to_string(s.swathTypes[i] + 1);
  line += " | " + types;
  line += " | " + Pair(s.directionType[0], s.directionType[1]);
  line += " | " + Join(s.shingleModes[0][0], 3) + "/" + Join(s.shingleModes[0][1], 3) + "/" +
          Join(s.shingleModes[1][1], 3);
  line += " | " + std::to_string(s.bopMoves[0]) + "," + std::to_string(s.bopZone) + "," + std::to_string(s.bopCycle);
  line += " | " + Join(s.segmentOrder[0], s.segmentOrderSize[0]) + "/" + Join(s.segmentOrder[1], s.segmentOrderSize[1]);
  line += " | " + Pair(s.nozzleTypes[0], s.nozzleTypes[1]);
  line += " | " + std::to_string(s.pageRasters) + " " + Pair(s.jobInfo[0].verticalRes, s.jobInfo[1].verticalRes);
  line += " | " + Join(s.swathOffsets[0], s.swathOffsetCycle[0]) + "/" + Join(s.swathOffsets[1], s.swathOffsetCycle[1]) +
          " " + std::to_string(s.rastersPerShingleGroup) + " " + std::to_string(s.totalMaskSets);
  return line;
}

// Everything the page set up, one fact a line.
inline std::string PageReport(PrintModeInfo& pmi) {
  TessikPrintModeInfo& t = Tessik(pmi);
  const TessikModeState& s = t.GetState();
  std::string out;
  auto add = [&out](const std::string& line) { out += line + "\n"; };
  add("mode " + ModeLine(s.descriptorInfo.sb4Descriptor, t));
  add("shingleRange " + std::to_string(s.shingleRange) + " bottom " + std::to_string(pmi.GetBottomRasterLineNumber()) +
      " verticalAdjust " + std::to_string(s.verticalAdjust));
  add("edge " + std::to_string(s.edgeToEdge) + " moves " + Join(s.e2eMoves, s.e2eMoveCount) + " limits " +
      std::to_string(s.e2eTopLimit) + "," + std::to_string(s.e2eTopLimit2) + "," + std::to_string(s.e2eBottomLimit) +
      "," + std::to_string(s.e2eBottomLimit2) + " normal " + Join(s.normalMinNozzle, 2) + "/" +
      Join(s.normalMaxNozzle, 2) + " e2e " + Join(s.e2eMinNozzle, 2) + "/" + Join(s.e2eMaxNozzle, 2));
  for (unsigned slot = 0; slot < 2; ++slot) {
    const PrintModeInfo::JobInfo& j = s.jobInfo[slot];
    add("jobinfo slot" + std::to_string(slot + 1) + " input " + Pair(j.horizontalInputRes, j.verticalInputRes) +
        " print " + Pair(j.horizontalRes, j.verticalRes) + " head " + std::to_string(j.firingResolution) +
        " nozzle " + std::to_string(j.baseResolution) + " rowBytes " + std::to_string(j.rowBytes) + " margin " +
        std::to_string(j.bitsPerByte) + " rowUnits " + std::to_string(j.columnGroupCount) + " perColumn " +
        std::to_string(j.columnGroupSize) + " positions " + std::to_string(j.positionsPerColumn));
  }
  PrintModeInfo::PrinterInfo p;
  pmi.GetPrinterInfo(&p);
  add("printerinfo " + std::to_string(p.verticalUnitsPerInch) + " " + std::to_string(p.horizontalUnitsPerInch) + " " +
      std::to_string(p.printheadCount) + " " + std::to_string(p.swathRowUnit));
  Printhead* heads[2];
  pmi.GetPrintheads(heads);
  for (unsigned slot = 0; slot < 2; ++slot) {
    Printhead* h = heads[slot];
    if (!h) continue;
    std::string banks;
    for (unsigned char b = 0; b < 3; ++b)
      banks += (b ? "," : "") + std::to_string(h->GetMinNozzleForTheMode(b)) + "-" +
               std::to_string(h->GetMaxNozzleForTheMode(b));
    add("head slot" + std::to_string(slot + 1) + " nozzles " + std::to_string(h->GetTotalHeadHeight()) + " active " +
        std::to_string(h->IsActive()) + " window " + std::to_string(h->GetMinNozzle()) + "-" +
        std::to_string(h->GetMaxNozzle()) + " banks " + banks + " verticalAdjust " +
        std::to_string(h->GetVerticalAdjust()) + " nozzleAdjust " + std::to_string(h->GetNozzleAdjustAmount()) +
        " queuesPerColor " + std::to_string(h->GetNumberOfQueuesPerColor()));
  }
  for (unsigned c = 0; c < 2; ++c)
    add("colorShift " + std::to_string(c + 1) + " dir1 " + std::to_string(s.colorShift[c][1][0]) + "," +
        std::to_string(s.colorShift[c][1][1]) + " dir0 " + std::to_string(s.colorShift[c][0][0]) + "," +
        std::to_string(s.colorShift[c][0][1]));
  return out;
}

// Swaths as the core's print controller steps them on a page: the paper
// position starts at -1 and each step first moves by the answer the step
// before got, then every active head, slot 1 first, whose slot the mode
// names next builds its swath (so with a cycle of both slots both heads
// print at one paper position). Only swaths with dots (`printed`, by swath
// number; every swath when null) ask for their direction and swath offset,
// since the core sends no header for an empty swath and asks it nothing
// more while the mode reports no bidirectional slot. Per swath: the rows
// moved before it (0 for the second head of a step) and their paper-move
// units (movement units per inch over slot 1's vertical resolution), the
// movement's underfeed after the move, and for a printed swath its
// direction, the head's passes and speed, the segment and the swath offset
// the core adds to its left print position. A recording movement
// (`recording`) answers its `advance` and counts one move per answer, as a
// real movement counts its moves.
inline std::string StepSwaths(PrintModeInfo& pmi, unsigned steps, const std::set<unsigned>* printed, unsigned keep,
                              pmidrive::RecordingMovement* recording = nullptr) {
  PrintModeInfo::JobInfo jobs[2];
  pmi.GetJobInfo(jobs);
  PrintModeInfo::PrinterInfo printer;
  pmi.GetPrinterInfo(&printer);
  const unsigned unitsPerRow = jobs[0].verticalRes ? printer.verticalUnitsPerInch / jobs[0].verticalRes : 0;
  Printhead* heads[2];
  pmi.GetPrintheads(heads);
  std::string out;
  int position = -1;
  unsigned rows = pmi.GetVerticalMovement(-1), swath = 0;
  if (recording) ++recording->moves;
  for (unsigned i = 0; i < steps; ++i) {
    position += static_cast<int>(rows);
    int underfeed = rows > 0 ? pmi.GetUnderfeedAdjust() : 0;
    for (Printhead* head : heads) {
      if (!head || !head->IsActive() || head->GetSlotType() != pmi.GetSwathTypeToBuild()) continue;
      const tagDIZCartridgeLocationType slot = head->GetSlotType();
      out += "swath " + std::to_string(swath) + " step " + std::to_string(i) + " slot" + std::to_string(slot + 1) +
             " at " + std::to_string(position) + " rows " + std::to_string(rows) + " units " +
             std::to_string(rows * unitsPerRow) + " underfeed " + std::to_string(underfeed);
      if (!printed || printed->count(swath)) {
        const unsigned segment = pmi.GetCurrentSegmentNumber(slot);
        pmi.TestPrintDirection(slot, keep);
        const uint32_t direction = pmi.GetPrintDirection(slot, keep);
        const int offset = static_cast<signed char>(pmi.CalculateSwathOffset(slot, static_cast<unsigned char>(segment)));
        out += " printed direction " + std::to_string(direction) + " passes " + std::to_string(head->GetNumPasses()) +
               " speed " + std::to_string(head->GetPrintSpeed()) + " segment " + std::to_string(segment) +
               " offset " + std::to_string(offset);
      }
      out += "\n";
      pmi.IncrementSegment(slot, 1);
      pmi.IncrementSwathTypeToBuild();
      ++swath;
      rows = 0;
      underfeed = 0;
    }
    rows = pmi.GetVerticalMovement(position);
    if (recording) ++recording->moves;
  }
  return out;
}

}  // namespace tessikdrive
