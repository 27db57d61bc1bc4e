// pmiprobe: runs the Sordavel print mode's page set-up on the real Dorminth
// heads and a recording movement, and prints what the swath builder would
// get. Development tool; not installed.
//
//   pmiprobe [--descriptor N] [--dual] [--alt N] [--sub N] [--edge] [--slot2 T]
//            [--hres H1,H2] [--vres V1,V2] [--width W1,W2] [--vadjust V]
//       the mode state, both JobInfo entries and the movement calls of one page
//   pmiprobe --all
//       one line per print mode, in the columns of the mode table:
//       case | operation | planes | passes | advances | swath types | direction
//       types | drops | nozzle types | speed | fire | 2-to-2 | one-pass | bottom
//       of page | segment orders | shingle modes
#include <pcg/sordavelmodes.h>
#include <pcg/sordavelpmi.h>
#include <zyta/properties.h>

#include "pmidrive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The cases of --all: one per mode, written as the table's descriptor column.
const char* const kCases[] = {
    "5", "6", "7 dual", "7", "8", "12", "14", "19", "20", "20 dual alt 4", "20 dual", "33", "34", "34 dual alt 1",
    "34 dual alt 2", "34 dual", "41 (sub 42-45)", "41", "46", "48", "51", "52", "53 (sub 42-45)", "53", "53 dual alt 3",
    "53 dual alt 5", "53 dual alt 6", "53 dual alt 7; 54 dual", "53 dual", "54", "76", "78", "79", "83", "84", "104",
    "104 dual", "105", "106", "106 dual", "108", "108 dual", "109", "109 dual", "110", "111", "111 dual", "112",
    "113", "114", "115",
};

// Reads one number for both slots or two separated by a comma: "600" gives 600 and 600, "600,1200"
// gives 600 and 1200. On false, out may already have been written, so the caller must not use it.
bool ParsePair(const char* text, unsigned* out) {
  char* end = nullptr;
  out[0] = static_cast<unsigned>(std::strtoul(text, &end, 10));
  // strtoul leaves end at the start when it finds no digits, which tells a missing number from a
  // real 0.
  if (end == text) return false;
  out[1] = out[0];
  if (*end == ',') out[1] = static_cast<unsigned>(std::strtoul(end + 1, &end, 10));
  // Text left over after the last number, as in "600x", makes the whole value invalid.
  return *end == '\0';
}

// Slot 1 before the slash, slot 2 after it.
std::string Pair(unsigned a, unsigned b) { return std::to_string(a) + "/" + std::to_string(b); }

// An empty list gives empty text here, not the dash that the movement log uses, so its table
// column stays blank.
std::string Joined(const uint32_t* values, unsigned count, const char* separator) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? separator : "") + std::to_string(values[i]);
  return text;
}

// The slot's own size decides how many entries are read, so the two slots can give lists of
// different length.
std::string Segments(const SordavelModeState& s, unsigned slot) {
  std::string text;
  for (unsigned i = 0; i < s.segmentOrderSize[slot]; ++i) text += (i ? " " : "") + std::to_string(s.segmentOrder[slot][i]);
  return text;
}

// Writes 4 x 2 x 3 = 24 numbers: three banks joined by commas, a slash between the slots and a
// semicolon between the tables, as in "1,2,3/4,5,6 ; ...".
std::string Shingles(const SordavelModeState& s) {
  std::string text;
  for (unsigned table = 0; table < 4; ++table) {
    if (table) text += " ; ";
    for (unsigned slot = 0; slot < 2; ++slot)
      for (unsigned bank = 0; bank < 3; ++bank)
        text += std::to_string(s.shingleModes[table][slot][bank]) + (bank < 2 ? "," : slot == 0 ? "/" : "");
  }
  return text;
}

// Reads the state that SetMode left in the print mode, so it has to run after it. The order of the
// appended columns is the table's column order; caseText is copied as it stands into the first.
std::string TableLine(const char* caseText, const SordavelPrintModeInfo& pmi) {
  const SordavelModeState& s = pmi.GetState();
  // A mode without a current row still gets a line, with a dash for its name.
  const SordavelModeRow* row = pmi.GetCurrentModeRow();
  std::string line = std::string(caseText) + " | " + (row ? row->name : "-");
  line += " | " + Pair(s.colorCount[0], s.colorCount[1]);
  line += " | " + Pair(s.passes[0], s.passes[1]);
  line += " | " + Joined(s.advances, s.advanceCount, ", ");
  line += " | " + Joined(s.swathTypes, s.swathTypeCount, " ");
  line += " | " + Pair(s.directionType[0], s.directionType[1]);
  line += " | " + Pair(s.drops[0], s.drops[1]);
  line += " | " + Pair(s.nozzleTypes[0], s.nozzleTypes[1]);
  line += " | " + Pair(s.printSpeed[0], s.printSpeed[1]);
  line += " | " + Pair(s.fireMultiplier[0], s.fireMultiplier[1]);
  line += " | " + Pair(s.combineRasters2To2[0], s.combineRasters2To2[1]);
  line += " | " + std::to_string(s.onePassPrinting);
  // Only the first step is shown, after the step count, even when there are more.
  line += " | " + std::to_string(s.bopStepCount) + "; " + std::to_string(s.bopSteps[0]) + "; " +
          std::to_string(s.bopDistance) + "; " + std::to_string(s.bopRowsPerStep);
  line += " | " + Segments(s, 0) + " / " + Segments(s, 1);
  line += " | " + Shingles(s);
  return line;
}

// "53 dual alt 7", "41 (sub 42-45)": descriptor, dual head, alternate mode and
// a sub-family of 42 to 45 (44) or another (30).
void ParseCase(const char* text, pmidrive::Page* page) {
  // atoi stops at the first character that is not a digit, so "53 dual alt 7; 54 dual" runs as
  // descriptor 53, dual, alternate mode 7.
  page->descriptor = std::atoi(text);
  page->dualHead = std::strstr(text, "dual") ? 1 : 0;
  const char* alt = std::strstr(text, "alt ");
  // Skips the four characters of "alt " to reach the number; a case without it gets mode 0.
  page->alternateMode = static_cast<unsigned char>(alt ? std::atoi(alt + 4) : 0);
  page->subFamily = std::strstr(text, "(sub 42-45)") ? 44 : 30;
}

// Each case gets a new page, movement and print mode, so nothing carries over from the case
// before. The first failure ends the run with 1, after the lines already printed.
int RunAll() {
  for (const char* c : kCases) {
    pmidrive::Page page;
    ParseCase(c, &page);
    // This lookup only serves to choose the slot 2 head before SetMode; the printed row is the one
    // the print mode reports itself.
    const SordavelModeRow* row = SelectSordavelMode(page.descriptor, page.dualHead != 0, page.alternateMode,
                                                    page.subFamily, false);
    // A photo head in slot 2 for the modes that print more than black there.
    page.slot2Type = row && row->planes[1] > 1 ? 2 : 3;
    // The print mode is given the addresses of both objects, so they are declared before it and
    // destroyed after it.
    ZYTA::PROPERTIES settings;
    pmidrive::RecordingMovement movement;
    SordavelPrintModeInfo pmi;
    pmi.SetDebugProperties(&settings);
    // Has to come before SetMode, as it hands over the movement that the set-up calls go to.
    pmi.StartDocument(&movement);
    if (pmidrive::SetMode(pmi, page) != 1) {
      std::fprintf(stderr, "pmiprobe: SetMode failed for %s\n", c);
      return 1;
    }
    std::printf("%s\n", TableLine(c, pmi).c_str());
  }
  return 0;
}

// slot counts from 0 and is printed from 1. Resolutions are written horizontal x vertical.
void PrintJobInfo(const PrintModeInfo::JobInfo& j, unsigned slot) {
  std::printf(
      "jobinfo slot%u: input %ux%u print %ux%u firing %u base %u rowBytes %u bitsPerByte %u columnGroups %u x %u "
      "positions %u\n",
      slot + 1, j.horizontalInputRes, j.verticalInputRes, j.horizontalRes, j.verticalRes, j.firingResolution,
      j.baseResolution, j.rowBytes, j.bitsPerByte, j.columnGroupCount, j.columnGroupSize, j.positionsPerColumn);
}

// Returns 2 so that main can pass it straight on, apart from the 1 of a failed SetMode.
int Usage() {
  std::fprintf(stderr,
               "usage: pmiprobe [--descriptor N] [--dual] [--alt N] [--sub N] [--edge] [--slot2 T] [--hres H1,H2]\n"
               "                [--vres V1,V2] [--width W1,W2] [--vadjust V] | --all\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pmidrive::Page page;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Guards every argv[++i] below: an option that lacks its value fails its test and falls
    // through to Usage.
    const bool more = i + 1 < argc;
    unsigned pair[2];
    // Takes effect at once: options before it have no influence on the table, and arguments after
    // it are not read.
    if (arg == "--all") return RunAll();
    // A pair that does not parse has already moved i on, but the remaining tests still compare
    // arg, so the chain ends in Usage and not in the next option.
    if (arg == "--dual") page.dualHead = 1;
    else if (arg == "--edge") page.edgeToEdge = 1;
    else if (arg == "--descriptor" && more) page.descriptor = std::atoi(argv[++i]);
    else if (arg == "--alt" && more) page.alternateMode = static_cast<unsigned char>(std::atoi(argv[++i]));
    else if (arg == "--sub" && more) page.subFamily = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--slot2" && more) page.slot2Type = std::atoi(argv[++i]);
    else if (arg == "--vadjust" && more) page.verticalAdjust = static_cast<unsigned short>(std::atoi(argv[++i]));
    else if (arg == "--hres" && more && ParsePair(argv[++i], pair)) page.horizontalInputRes[0] = pair[0], page.horizontalInputRes[1] = pair[1];
    else if (arg == "--vres" && more && ParsePair(argv[++i], pair)) page.verticalRes[0] = pair[0], page.verticalRes[1] = pair[1];
    else if (arg == "--width" && more && ParsePair(argv[++i], pair))
      page.rowBytes[0] = static_cast<unsigned short>(pair[0]), page.rowBytes[1] = static_cast<unsigned short>(pair[1]);
    else return Usage();
  }
  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  SordavelPrintModeInfo pmi;
  pmi.SetDebugProperties(&settings);
  pmi.StartDocument(&movement);
  // The answer is kept and the report printed even when it is not 1, so the state of a refused
  // mode can be looked at too. The slot 2 head stays as the page gives it, unlike in the table
  // run, which picks it by mode.
  const uint32_t result = pmidrive::SetMode(pmi, page);
  std::printf("SetMode %u\n", result);
  // The first column holds the descriptor alone; dual head, alternate mode and sub-family do not
  // show in it.
  std::printf("mode %s\n", TableLine(std::to_string(page.descriptor).c_str(), pmi).c_str());
  const SordavelModeState& s = pmi.GetState();
  std::printf("shingleRange %u bopLimit %u verticalAdjust %u\n", s.shingleRange, s.bopLimit, s.verticalAdjust);
  std::printf("e2e top %u-%u bottom %u/%u advancesA %u advancesB %u\n", s.e2eTopStart, s.e2eTopEnd,
              s.e2eBottomLimitA, s.e2eBottomLimitB, s.e2eAdvanceCountA, s.e2eAdvanceCountB);
  PrintModeInfo::JobInfo jobs[2];
  pmi.GetJobInfo(jobs);
  PrintJobInfo(jobs[0], 0);
  PrintJobInfo(jobs[1], 1);
  // Printed last, so it also holds calls made while the job information was fetched.
  for (const std::string& call : movement.calls) std::printf("movement %s\n", call.c_str());
  return result == 1 ? 0 : 1;
}
