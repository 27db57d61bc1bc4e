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
};

inline tagBinaryDescriptorInfo Record(const Page& page) {
  tagBinaryDescriptorInfo d{};
  d.sb4Descriptor = page.descriptor;
  d.sb4Slot1Type = page.slot1Type;
  d.sb4Slot2Type = page.slot2Type ? page.slot2Type : Slot2TypeFor(page.descriptor);
  if (const Resolutions* r = FindResolutions(page.descriptor)) {
    d.b4Slot1VerticalRes = r->slot[0][0];
    d.b4Slot1HorizontalRes = r->slot[0][1];
    d.b4Slot1VerticalInputRes = r->slot[0][2];
    d.b4Slot1HorizontalInputRes = r->slot[0][3];
    d.b4Slot2VerticalRes = r->slot[1][0];
    d.b4Slot2HorizontalRes = r->slot[1][1];
    d.b4Slot2VerticalInputRes = r->slot[1][2];
    d.b4Slot2HorizontalInputRes = r->slot[1][3];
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

// N swaths as the print controller steps them: head, direction, segment,
// swath offset, paper move. The recording movement answers `advance` and
// counts one move per swath.
inline std::string StepSwaths(PrintModeInfo& pmi, pmidrive::RecordingMovement& movement, unsigned swaths,
                              unsigned keep) {
  std::string out;
  pmi.ResetPrinter();
  int position = 0;
  pmi.GetVerticalMovement(-1);
  pmi.SetCurrentSegment(CL_SLOT1, 0);
  pmi.SetCurrentSegment(CL_SLOT2, 0);
  for (unsigned i = 0; i < swaths; ++i) {
    const auto slot = static_cast<tagDIZCartridgeLocationType>(pmi.GetSwathTypeToBuild());
    const uint32_t direction = pmi.GetPrintDirection(slot, keep);
    const unsigned segment = pmi.GetCurrentSegmentNumber(slot);
    const int offset = pmi.CalculateSwathOffset(slot, 0);
    const unsigned move = pmi.GetVerticalMovement(position);
    out += "swath " + std::to_string(i) + " slot" + std::to_string(slot + 1) + " direction " +
           std::to_string(direction) + " segment " + std::to_string(segment) + " offset " + std::to_string(offset) +
           " at " + std::to_string(position) + " move " + std::to_string(move) + "\n";
    position += static_cast<int>(move);
    ++movement.moves;
    pmi.IncrementSegment(slot, 1);
    pmi.IncrementSwathTypeToBuild();
  }
  return out;
}

}  // namespace tessikdrive
