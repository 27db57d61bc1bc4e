// pmiprobe-pa08: runs the Tessik print mode ("TessikPMI", made by its
// factory) on the real Brackwen heads and a recording movement (or the real
// one), in the swath builder's page-start order, and prints what the
// builder would get.
// Development tool; not installed.
//
//   pmiprobe-pa08 [--descriptor N] [--edge] [--slot1 T] [--slot2 T] [--sub N]
//                 [--res1 V,H,VI,HI --res2 V,H,VI,HI] [--vadjust V]
//                 [--skew S1,S2] [--near C,M,Y] [--heights H1,H2] [--width W1,W2]
//                 [--rasters N] [--keep] [--swaths N] [--brackwen]
//                 [--printed S1,S2,...]
//       every value the page set, the movement calls with their arguments,
//       head windows and adjusts, colour shifts, then the swaths of N paper
//       steps as the core's print controller steps a page, where only the
//       listed swaths carry dots (every swath without --printed). The
//       record's resolutions are the mode's own unless --res1 and --res2
//       give a slot's output and input resolutions; the recording movement
//       answers the mode's first advance, --brackwen takes the real movement
//       ("BrackwenMovement", whose calls are not listed).
//   pmiprobe-pa08 --all
//       one line per descriptor in the columns of the set-up tables, then
//       "e2e <descriptor> | <moves>" for an edge-to-edge first page of each
#include "tessikdrive.h"

#include <brackwen/factories.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

const int kDescriptors[] = {2,  3,  4,  6,   48,  49,  50,  55,  65,  66,  69,  79,  80,  81,  85,  93,  100, 104, 116,
                            117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 149, 150};

bool ParseList(const char* text, unsigned* out, unsigned count) {
  char* end = nullptr;
  for (unsigned i = 0; i < count; ++i) {
    out[i] = static_cast<unsigned>(std::strtoul(text, &end, 10));
    if (end == text) return false;
    if (i + 1 < count) {
      if (*end != ',') return false;
      text = end + 1;
    }
  }
  return *end == '\0';
}

// A print mode made by its factory on a fresh recording movement, or on the
// pa08 movement made by its own factory, as at a document start.
struct Fresh {
  ZYTA::PROPERTIES settings;
  pmidrive::RecordingMovement movement;
  std::unique_ptr<Movement> brackwen;
  std::unique_ptr<PrintModeInfo> pmi = tessikdrive::Create();
  explicit Fresh(bool real = false) {
    if (real) {
      FACTORY::MovementBrackwenFactory factory;
      brackwen.reset(static_cast<Movement*>(factory.CreateObject("BrackwenMovement")));
    }
    pmi->SetDebugProperties(&settings);
    pmi->StartDocument(brackwen ? brackwen.get() : &movement);
  }
};

// "3,5,8" into a set of step numbers.
bool ParseSteps(const char* text, std::set<unsigned>* steps) {
  for (;;) {
    char* end = nullptr;
    const unsigned long step = std::strtoul(text, &end, 10);
    if (end == text) return false;
    steps->insert(static_cast<unsigned>(step));
    if (*end == '\0') return true;
    if (*end != ',') return false;
    text = end + 1;
  }
}

int RunAll() {
  for (int descriptor : kDescriptors) {
    Fresh f;
    tessikdrive::Page page;
    page.descriptor = descriptor;
    page.pageRasters = 1000;
    if (tessikdrive::StartPage(*f.pmi, page) != 1) {
      std::fprintf(stderr, "pmiprobe-pa08: SetMode failed for %d\n", descriptor);
      return 1;
    }
    std::printf("%s\n", tessikdrive::ModeLine(descriptor, tessikdrive::Tessik(*f.pmi)).c_str());
  }
  for (int descriptor : kDescriptors) {
    Fresh f;
    tessikdrive::Page page;
    page.descriptor = descriptor;
    page.edgeToEdge = 1;
    if (tessikdrive::StartPage(*f.pmi, page) != 1) return 1;
    const TessikModeState& s = tessikdrive::Tessik(*f.pmi).GetState();
    std::printf("e2e %d | %s\n", descriptor, tessikdrive::Join(s.e2eMoves, s.e2eMoveCount).c_str());
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: pmiprobe-pa08 [--descriptor N] [--edge] [--slot2 T] [--sub N] [--vadjust V] [--skew S1,S2]\n"
               "                     [--near C,M,Y] [--heights H1,H2] [--width W1,W2] [--rasters N] [--swaths N]\n"
               "                     [--keep] [--slot1 T] [--res1 V,H,VI,HI] [--res2 V,H,VI,HI]\n"
               "                     [--brackwen] [--printed S1,S2,...] | --all\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tessikdrive::Page page;
  unsigned swaths = 0, keep = 0;
  bool brackwen = false;
  std::set<unsigned> printed;
  bool printedGiven = false;
  unsigned resolutionsGiven = 0;  // bit 0: --res1, bit 1: --res2
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    unsigned v[4];
    if (arg == "--all") return RunAll();
    if (arg == "--edge") page.edgeToEdge = 1;
    else if (arg == "--keep") keep = 1;
    else if (arg == "--descriptor" && more) page.descriptor = std::atoi(argv[++i]);
    else if (arg == "--slot2" && more) page.slot2Type = std::atoi(argv[++i]);
    else if (arg == "--slot1" && more) page.slot1Type = std::atoi(argv[++i]);
    else if (arg == "--brackwen") brackwen = true;
    else if ((arg == "--res1" || arg == "--res2") && more && ParseList(argv[++i], v, 4)) {
      page.resolutionsGiven = true;
      resolutionsGiven |= arg == "--res1" ? 1 : 2;
      std::copy(v, v + 4, page.resolutions[arg == "--res1" ? 0 : 1]);
    }
    else if (arg == "--printed" && more && ParseSteps(argv[++i], &printed)) printedGiven = true;
    else if (arg == "--sub" && more) page.subFamily = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--vadjust" && more) page.verticalAdjust = static_cast<unsigned short>(std::atoi(argv[++i]));
    else if (arg == "--rasters" && more) page.pageRasters = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--swaths" && more) swaths = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--skew" && more && ParseList(argv[++i], v, 2))
      page.skew[0] = static_cast<unsigned short>(v[0]), page.skew[1] = static_cast<unsigned short>(v[1]);
    else if (arg == "--heights" && more && ParseList(argv[++i], v, 2))
      page.headHeights[0] = static_cast<unsigned short>(v[0]), page.headHeights[1] = static_cast<unsigned short>(v[1]);
    else if (arg == "--width" && more && ParseList(argv[++i], v, 2))
      page.rowBytes[0] = static_cast<unsigned short>(v[0]), page.rowBytes[1] = static_cast<unsigned short>(v[1]);
    else if (arg == "--near" && more && ParseList(argv[++i], v, 3))
      for (unsigned c = 0; c < 3; ++c) page.nearValues[0][c] = static_cast<unsigned short>(v[c]);
    else return Usage();
  }
  if (resolutionsGiven && resolutionsGiven != 3) return Usage();
  Fresh f(brackwen);
  if (brackwen && !f.brackwen) {
    std::fprintf(stderr, "pmiprobe-pa08: no BrackwenMovement\n");
    return 1;
  }
  PrintModeInfo* pmi = f.pmi.get();
  pmidrive::RecordingMovement& movement = f.movement;
  const uint32_t result = tessikdrive::StartPage(*pmi, page);
  std::printf("SetMode %u\n", result);
  if (result != 1) return 1;
  std::printf("%s", tessikdrive::PageReport(*pmi).c_str());
  for (const std::string& call : movement.calls) std::printf("movement %s\n", call.c_str());
  movement.calls.clear();
  const TessikModeState& s = tessikdrive::Tessik(*pmi).GetState();
  movement.advance = static_cast<unsigned short>(s.advances[0]);
  if (swaths)
    std::printf("%s", tessikdrive::StepSwaths(*pmi, swaths, printedGiven ? &printed : nullptr, keep,
                                              brackwen ? nullptr : &movement)
                          .c_str());
  return 0;
}
