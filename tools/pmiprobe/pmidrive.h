// A movement that writes down every call the print mode makes, and the page
// set-up the swath builder does before it asks a print mode anything. Shared
// by pmiprobe and the print-mode tests, so both see the object as the core
// would.
#pragma once

#include <diz/binarydescriptor.h>
#include <diz/movement.h>
#include <diz/printmodeinfo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pmidrive {

// Keeps a text log of what a print mode asks of its movement, and builds the page that makes it
// ask. SetMode turns a Page into a descriptor record and hands it to the print mode, whose
// initialising calls then land in the movement's log in call order, with their arguments where the
// override writes them out. The movement must already have been given to the print mode, as
// nothing here connects the two. Plain queries such as the nozzle limits answer a constant or a
// public field and leave no entry.
class RecordingMovement : public Movement {
 public:
  // Entries stay in call order and are not cleared here, so one movement used for several pages
  // collects them all.
  std::vector<std::string> calls;
  // Also answers GetMovesSinceLastSkip. The class does not raise it; whoever drives the page
  // counts the moves.
  unsigned short moves = 0;  // what GetMovesThisPage answers
  // Answer of both vertical-movement queries, whatever position they are asked about; 0 keeps the
  // paper where it is.
  unsigned short advance = 0;

  unsigned short GetVerticalMovement(int pos) override {
    Note("GetVerticalMovement " + std::to_string(pos));
    return advance;
  }
  unsigned short GetVerticalMovementE2E(int pos) override {
    Note("GetVerticalMovementE2E " + std::to_string(pos));
    return advance;
  }
  // The bracket directly after the name sets this entry apart from the overload below, whose name
  // is followed by a space. Searching for the bare name finds whichever came first.
  void InitializeMovement(const unsigned int*, unsigned char, tagBinaryCMYKDescriptor) override {
    Note("InitializeMovement(descriptor)");
  }
  // Only advances is bounded by count. The lowest and highest arrays must each hold two values, or
  // be null, which is written as a dash.
  void InitializeMovement(const unsigned int* advances, unsigned char count, unsigned short linesPerNozzle,
                          const unsigned short* lowest, const unsigned short* highest, int divisor,
                          unsigned int scale) override {
    Note("InitializeMovement advances=" + List(advances, count) + " lines=" + std::to_string(linesPerNozzle) +
         " min=" + List(lowest, 2) + " max=" + List(highest, 2) + " underfeed=" + std::to_string(divisor) +
         " units=" + std::to_string(scale));
  }
  void InitializeBOPMovement(const unsigned short* steps, unsigned char count, unsigned int distance,
                             unsigned char rowsPerStep, unsigned int limit, unsigned int bottom) override {
    Note("InitializeBOPMovement steps=" + List(steps, count) + " distance=" + std::to_string(distance) +
         " rows=" + std::to_string(rowsPerStep) + " limit=" + std::to_string(limit) +
         " bottom=" + std::to_string(bottom));
  }
  // Both overloads write the same text, so the log tells that a top-of-page set-up happened but
  // not which form was used.
  void InitializeTOPMovement(unsigned short, unsigned int) override { Note("InitializeTOPMovement"); }
  void InitializeTOPMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*, unsigned char,
                             const unsigned short*) override {
    Note("InitializeTOPMovement");
  }
  void InitializeMidMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*, unsigned char,
                             const unsigned short*) override {
    Note("InitializeMidMovement");
  }
  void InitializeTransitionMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                                    unsigned char, const unsigned short*) override {
    Note("InitializeTransitionMovement");
  }
  void InitializeStayMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                              unsigned char, const unsigned short*) override {
    Note("InitializeStayMovement");
  }
  void InitializeFinalMovement(unsigned int, unsigned char, const unsigned short*, const unsigned short*,
                               unsigned char, const unsigned short*) override {
    Note("InitializeFinalMovement");
  }
  // Two sets, A and B, each with its own advance count; the first and last arrays are read for two
  // entries whatever the counts are.
  void InitializeE2EMovement(unsigned int a, unsigned int b, unsigned int c, unsigned int d,
                             const unsigned short* firstA, const unsigned short* lastA, unsigned char countA,
                             const unsigned short* advancesA, const unsigned short* firstB,
                             const unsigned short* lastB, unsigned char countB,
                             const unsigned short* advancesB) override {
    Note("InitializeE2EMovement limits=" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
         "," + std::to_string(d) + " A=" + List(firstA, 2) + "/" + List(lastA, 2) + " " + List(advancesA, countA) +
         " B=" + List(firstB, 2) + "/" + List(lastB, 2) + " " + List(advancesB, countB));
  }
  void ResetPrinter() override { Note("ResetPrinter"); }
  unsigned short GetMovesSinceLastSkip() override { return moves; }
  unsigned short GetMaxNozzle() override { return 0; }
  unsigned short GetMinNozzle() override { return 0; }
  unsigned short GetMaxNozzle(tagDIZCartridgeLocationType) override { return 0; }
  unsigned short GetMinNozzle(tagDIZCartridgeLocationType) override { return 0; }
  unsigned short GetMovesThisPage() override { return moves; }
  int CalculateUnderfeedAdjust(unsigned int) override { return 0; }
  int CalculateUnderfeedAdjust(unsigned int, unsigned int) override { return 0; }
  int GetUnderfeedAdjust() override { return 0; }
  int InJumpZone() override { return 0; }
  // Leaves the caller's buffer as it was.
  void TestInvariant(char*, int) override {}

  // The first call that starts with `prefix`, or an empty text.
  std::string Find(const std::string& prefix) const {
    // compare clamps to the length of the call, so a prefix longer than the entry does not match,
    // while an empty prefix matches the first entry.
    for (const std::string& call : calls)
      if (call.compare(0, prefix.size(), prefix) == 0) return call;
    return {};
  }

 private:
  void Note(const std::string& call) { calls.push_back(call); }
  // Values joined by commas: {3, 5} with count 2 gives "3,5". A null pointer or a count of 0 gives
  // "-", so a field in the log is never blank.
  template <typename T>
  static std::string List(const T* values, unsigned count) {
    std::string text;
    for (unsigned i = 0; values && i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
    return text.empty() ? "-" : text;
  }
};

// One page as the swath builder asks for it.
struct Page {
  int descriptor = 12;
  int slot2Type = 3;  // 2 photo head, 3 black head
  // In the two-entry arrays index 0 is slot 1 and index 1 is slot 2.
  unsigned horizontalInputRes[2] = {600, 600};
  unsigned verticalRes[2] = {600, 600};
  unsigned short rowBytes[2] = {100, 100};
  unsigned short verticalAdjust = 14;
  unsigned bottomRasterLine = 6600;
  unsigned edgeToEdge = 0;
  unsigned dualHead = 0;
  unsigned char alternateMode = 0;
  unsigned subFamily = 30;
  unsigned media = 1;
  unsigned compression = 3;
};

// Returns the print mode's own answer unchanged; the callers take 1 as success and anything else
// as failure.
inline uint32_t SetMode(PrintModeInfo& pmi, Page& page) {
  // Zeroed first, so a field that is not filled below goes in as 0 and not as stack contents.
  tagBinaryDescriptorInfo d{};
  d.sb4Descriptor = page.descriptor;
  d.sb4Slot1Type = 1;
  d.sb4Slot2Type = page.slot2Type;
  // Input and print resolution get the same value, here and for the vertical pair, so the record
  // asks for no scaling between them.
  d.b4Slot1HorizontalInputRes = d.b4Slot1HorizontalRes = page.horizontalInputRes[0];
  d.b4Slot2HorizontalInputRes = d.b4Slot2HorizontalRes = page.horizontalInputRes[1];
  d.b4Slot1VerticalRes = d.b4Slot1VerticalInputRes = page.verticalRes[0];
  d.b4Slot2VerticalRes = d.b4Slot2VerticalInputRes = page.verticalRes[1];
  // Family, sub-family and skews go in before the call below, so a mode that consults them while
  // choosing its set-up finds this page's values.
  pmi.SetPrinterFamily(PF_SORDAVEL);
  pmi.SetPrinterSubFamily(static_cast<tagPrinterSubFamily>(page.subFamily));
  pmi.SetSkewAdjust(CL_SLOT1, 0);
  pmi.SetSkewAdjust(CL_SLOT2, 0);
  unsigned short heights[2] = {};
  return pmi.SetMode(d, page.rowBytes, page.verticalAdjust, page.bottomRasterLine, page.edgeToEdge,
                     static_cast<tagDIZCompressionType>(page.compression), page.dualHead, page.alternateMode, heights,
                     static_cast<tagDIZMediaType>(page.media));
}

}  // namespace pmidrive
