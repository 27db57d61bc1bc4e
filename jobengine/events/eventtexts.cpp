#include "events/eventtexts.h"

#include <cstdio>

namespace eventtexts {

namespace {

// Printer-state reasons CUPS knows (PWG 5100.9 keywords).
const char kMediaEmpty[] = "media-empty-error";
const char kMediaJam[] = "media-jam-error";
const char kCoverOpen[] = "cover-open-error";
const char kDoorOpen[] = "door-open-error";
const char kTrayMissing[] = "input-tray-missing-error";
const char kInkLow[] = "marker-supply-low-warning";
const char kInkEmpty[] = "marker-supply-empty-error";
const char kCartridgeMissing[] = "marker-supply-missing-error";

// A row names the codes whose category byte is `category` and whose code
// byte lies in [first, last]. Printer rows (`printer` true) take the codes
// the device library builds for a printer's alerts and errors (class 1 or
// 2, any severity); the others name one whole code (the job engine's own
// codes and the settings conflicts), given in `first` with `category` 0.
// The first row that names a code wins; a row with the code range 00..FF
// is a category's text for codes no row before it names.
struct Row {
  bool printer;
  unsigned category;
  unsigned first;
  unsigned last;
  const char* text;
  const char* reason;
};

// The alert codes of the operator-intervention alerts (category 0x80) and
// of the printer's operator-intervention status (0x90) mean the same.
#define OPERATOR_ROWS(cat)                                                                  \
  {true, cat, 0x01, 0x01, "The printer is out of paper", kMediaEmpty},                      \
  {true, cat, 0x02, 0x02, "Paper is jammed in the printer", kMediaJam},                     \
  {true, cat, 0x03, 0x03, "The print carriage is stalled", nullptr},                        \
  {true, cat, 0x04, 0x04, "Load paper into the tray", kMediaEmpty},                         \
  {true, cat, 0x05, 0x05, "The job was cancelled at the printer", nullptr},                 \
  {true, cat, 0x0C, 0x0C, "The printer's cover is open", kCoverOpen},                       \
  {true, cat, 0x0D, 0x0D, "The printer's rear access door is open", kDoorOpen},             \
  {true, cat, 0x00, 0xFF, "The printer needs attention", nullptr}

// The ink codes run per cartridge kind: four low-ink warnings, then empty
// (two kinds of cartridge authenticity); the cartridge codes missing,
// unknown, not verified.
#define INK_ROWS(lowFirst, kind)                                                                            \
  {true, 0x50, lowFirst, lowFirst + 3, "The " kind " cartridge is low on ink", kInkLow},                    \
  {true, 0x50, lowFirst + 4, lowFirst + 5, "The " kind " cartridge is out of ink", kInkEmpty}
#define CARTRIDGE_ROWS(first, kind)                                                                         \
  {true, 0x60, first, first, "The " kind " cartridge is missing", kCartridgeMissing},                       \
  {true, 0x60, first + 1, first + 1, "The " kind " cartridge is not one this printer takes", nullptr},      \
  {true, 0x60, first + 2, first + 2, "The " kind " cartridge could not be verified", nullptr}

const Row kRows[] = {
    // The job engine's own codes and the settings conflicts.
    {false, 0, 0x3F9207, 0x3F9207, "The job was cancelled", nullptr},
    {false, 0, 0x3C0440, 0x3C0440, "The printer has printed many pages; clean the printheads if prints fade",
     nullptr},
    {false, 0, 0x3F5060, 0x3F5060, "The custom page size is outside what the printer can print", nullptr},
    {false, 0, 0x3D5066, 0x3D5066, "Iron-on transfers print best with Mirror Image on", nullptr},
    {false, 0, 0x3F5054, 0x3F5054, "Grayscale cannot be printed on photo paper", nullptr},
    {false, 0, 0x3F5044, 0x3F5044, "Grayscale printing needs the black cartridge", nullptr},
    {false, 0, 0x3F5061, 0x3F5061, "Two-sided printing needs plain paper", nullptr},

    // The printer's alerts and errors, by category.
    {true, 0x00, 0x00, 0x00, "The printer cleared its alerts", nullptr},
    {true, 0x00, 0x01, 0x01, "The printer was switched on or reset", nullptr},
    {true, 0x01, 0x01, 0x01, "The printer was switched on or reset", nullptr},
    {true, 0x01, 0x00, 0xFF, "The printer needs attention", nullptr},
    {true, 0x11, 0x00, 0x00, "The printer starts its error report", nullptr},
    {true, 0x11, 0x01, 0x01, "The printer ends its error report", nullptr},
    {true, 0x20, 0x00, 0xFF, "The printer needs service", nullptr},
    {true, 0x94, 0x00, 0xFF, "The printer needs service", nullptr},
    {true, 0x30, 0x00, 0x00, "Paper is loaded", nullptr},
    {true, 0x30, 0x01, 0x01, "The printer is out of paper", kMediaEmpty},
    {true, 0x30, 0x04, 0x04, "Load paper into the tray", kMediaEmpty},
    {true, 0x30, 0x05, 0x05, "Insert the paper tray", kTrayMissing},
    {true, 0x30, 0x00, 0xFF, "Check the paper in the printer", nullptr},
    {true, 0x40, 0x15, 0x15, "The printer ejected a page", nullptr},
    {true, 0x93, 0x15, 0x15, "The printer ejected a page", nullptr},
    // Also the settings conflict of a two-sided job on a page duplex does not take.
    {true, 0x40, 0x16, 0x16, "Two-sided printing does not take this page size", nullptr},
    {true, 0x93, 0x16, 0x16, "Two-sided printing does not take this page size", nullptr},
    {true, 0x40, 0x00, 0xFF, "The printer reports a problem", nullptr},
    {true, 0x93, 0x00, 0xFF, "The printer reports a problem", nullptr},
    INK_ROWS(0x30, "black"),
    INK_ROWS(0x36, "colour"),
    INK_ROWS(0x3C, "cyan"),
    INK_ROWS(0x42, "magenta"),
    INK_ROWS(0x48, "yellow"),
    INK_ROWS(0x4E, "photo"),
    {true, 0x50, 0x00, 0xFF, "The printer reports an ink problem", nullptr},
    {true, 0x51, 0x00, 0xFF, "The printer reports its ink levels", nullptr},
    CARTRIDGE_ROWS(0x20, "black"),
    CARTRIDGE_ROWS(0x23, "colour"),
    CARTRIDGE_ROWS(0x26, "cyan"),
    CARTRIDGE_ROWS(0x29, "magenta"),
    CARTRIDGE_ROWS(0x2C, "yellow"),
    {true, 0x60, 0x00, 0xFF, "A cartridge has a problem", nullptr},
    {true, 0x70, 0x00, 0xFF, "The printhead has a fault", nullptr},
    OPERATOR_ROWS(0x80),
    OPERATOR_ROWS(0x90),
    {true, 0x91, 0x00, 0xFF, "The printer is not ready", nullptr},
    {true, 0x92, 0x09, 0x09, "The printer acknowledged the cancel", nullptr},
    {true, 0x92, 0x00, 0xFF, "The printer sent a notice", nullptr},
    {true, 0x95, 0x00, 0xFF, "The printer does not answer", nullptr},
    {true, 0x96, 0x00, 0xFF, "The printer was reset", nullptr},
    {true, 0xFF, 0x00, 0xFF, "The printer is busy", nullptr},
};

#undef OPERATOR_ROWS
#undef INK_ROWS
#undef CARTRIDGE_ROWS

bool isPrinterCode(unsigned code) {
  const unsigned cls = (code >> 20) & 0xF;
  return code <= 0xFFFFFF && (cls == 1 || cls == 2);
}

bool names(const Row& r, unsigned code) {
  if (!r.printer) return code == r.first;
  if (!isPrinterCode(code)) return false;
  const unsigned category = (code >> 8) & 0xFF, byte = code & 0xFF;
  return category == r.category && byte >= r.first && byte <= r.last;
}

}  // namespace

Description describe(unsigned code) {
  for (const Row& r : kRows) {
    if (names(r, code)) return {r.text, r.reason};
  }
  return {"The printer reports an event", nullptr};
}

const char* lineKind(unsigned code) {
  switch ((code >> 16) & 0xF) {
    case 0xF:
    case 0xE: return "ERROR";
    case 0xD: return "WARNING";
    default: return "INFO";
  }
}

std::string line(unsigned code) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s: %s (0x%06X)\n", lineKind(code), describe(code).text, code);
  return buf;
}

}  // namespace eventtexts
