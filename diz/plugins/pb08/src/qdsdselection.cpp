/*
 * Maps a descriptor number and an alternate-modes value to one fixed row that holds a kernel id,
 * numeric settings, one or two names and a buffer set. SelectQdsd searches kSelection for the row;
 * QdsdKernel then turns the row's kernel id into an entry of kKernels, a name with a pointer to
 * the kernel. The buffer sets are put together at compile time from bit masks of error-row slots.
 * Both tables are constant and no function here changes any state, so the calls need no order and
 * may overlap.
 */
#include "dorminth/qdsdselection.h"

#include <cstddef>

namespace {

using K = QdsdKernelId;

// Kernels in QdsdKernelId order.
const QdsdKernelEntry kKernels[] = {
    {"K2QDSD_100", &qdsd::kK2QDSD_100},
    {"K2QDSD_50_Fast", &qdsd::kK2QDSD_50_Fast},
    {"K2QDSD_25", &qdsd::kK2QDSD_25},
    {"K2QDSD_6_25", &qdsd::kK2QDSD_6_25},
    {"K2QDSD_25_4x1", &qdsd::kK2QDSD_25_4x1},
    {"CMY22QDSD_100", &qdsd::kCMY22QDSD_100},
    {"CcMmYy22QDSD_25_25_Fast", &qdsd::kCcMmYy22QDSD_25_25_Fast},
    {"CcMmYy22QDSD_50_50_1x2", &qdsd::kCcMmYy22QDSD_50_50_1x2},
    {"CcMmYy22QDSD_100_50", &qdsd::kCcMmYy22QDSD_100_50},
    {"CcMmYy22QDSD_25_25", &qdsd::kCcMmYy22QDSD_25_25},
    {"CcMmYy22QDSD_50_50", &qdsd::kCcMmYy22QDSD_50_50},
    {"CcMmYy32QDSD_100_100", &qdsd::kCcMmYy32QDSD_100_100},
    {"CcMmYy22QDSD_25_50_Coupled", &qdsd::kCcMmYy22QDSD_25_50_Coupled},
    {"CcMmYy22QDSD_12_5_25_Coupled", &qdsd::kCcMmYy22QDSD_12_5_25_Coupled},
    {"CMYK22QDSD_100_100", &qdsd::kCMYK22QDSD_100_100},
    {"CcMmYyK22QDSD_25_25_50_Fast", &qdsd::kCcMmYyK22QDSD_25_25_50_Fast},
    {"CcMmYyK22QDSD_50_50_100", &qdsd::kCcMmYyK22QDSD_50_50_100},
    {"CcMmYyK32QDSD_100_100_100", &qdsd::kCcMmYyK32QDSD_100_100_100},
    {"CcMmYyK22QDSD_25_25_50", &qdsd::kCcMmYyK22QDSD_25_25_50},
    {"CcMmYyK22QDSD_25_25_25", &qdsd::kCcMmYyK22QDSD_25_25_25},
    {"CcMmYyK22QDSD_50_50_50_2x1", &qdsd::kCcMmYyK22QDSD_50_50_50_2x1},
    {"CcMmYyK22QDSD_50_50_50_1x2", &qdsd::kCcMmYyK22QDSD_50_50_50_1x2},
    {"CMYKcm22QDSD_100_100", &qdsd::kCMYKcm22QDSD_100_100},
    {"CcMmYyKKccmm23QDSD_25_25_50_Fast", &qdsd::kCcMmYyKKccmm23QDSD_25_25_50_Fast},
    {"CcMmYyKKccmm23QDSD_50_50_200", &qdsd::kCcMmYyKKccmm23QDSD_50_50_200},
    {"CCccMMmmYYyyKKccmm33QDSD_100_100_200", &qdsd::kCCccMMmmYYyyKKccmm33QDSD_100_100_200},
    {"CcMmYyKcm22QDSD_25_25_50", &qdsd::kCcMmYyKcm22QDSD_25_25_50},
    {"CcMmYyKcm22QDSD_50_50_100_1x2", &qdsd::kCcMmYyKcm22QDSD_50_50_100_1x2},
    {"CcMmYyKcm22QDSD_25_50_100_Coupled", &qdsd::kCcMmYyKcm22QDSD_25_50_100_Coupled},
    {"CcMmYyKcm22QDSD_6_25_12_5_25_Coupled", &qdsd::kCcMmYyKcm22QDSD_6_25_12_5_25_Coupled},
};
// Checks the number of entries, not their order. Two swapped entries would still compile and
// QdsdKernel would then answer with the wrong kernel, so a new id and its entry must go in at the
// same position.
static_assert(sizeof kKernels / sizeof kKernels[0] == static_cast<size_t>(QdsdKernelId::kCount),
              "one entry per kernel");

// "UseAlternateModes" values a row serves.
constexpr uint8_t kAny = 0x7, kA0 = 0x1, kA1 = 0x2, kA2 = 0x4;
// Stands in the fifth and sixth columns of the kBlack rows and in no other row.
constexpr int8_t kKeep = kKeepShift;

// Error-row slots.
constexpr uint16_t Rows(std::initializer_list<qdsd::Slot> slots) {
  uint16_t bits = 0;
  // A slot's number is its bit position: slot 3 adds 8, and a slot listed twice changes nothing.
  // The mask has 16 bits, so the cast would silently drop a slot numbered 16 to 31.
  for (qdsd::Slot s : slots) bits = static_cast<uint16_t>(bits | (1u << s));
  return bits;
}
using namespace qdsd;
constexpr uint16_t kRowsK = Rows({kK});
constexpr uint16_t kRowsCMYK = Rows({kC, kM, kY, kK});
constexpr uint16_t kRowsCcMmYK = Rows({kC, kc, kM, km, kY, kK});
constexpr uint16_t kRowsCcMmYyK = Rows({kC, kc, kM, km, kY, ky, kK});
constexpr uint16_t kRowsCcMmYy = Rows({kC, kc, kM, km, kY, ky});
// The one mask with kcd and kmd. kNine, kTwelve and kEighteen share it and differ only in their
// first number.
constexpr uint16_t kRowsAll = Rows({kC, kc, kM, km, kY, ky, kK, kcd, kmd});

constexpr QdsdBuffers kBlack{1, kRowsK, 0};
constexpr QdsdBuffers kFour{4, kRowsCMYK, 0};
constexpr QdsdBuffers kSix{6, kRowsCcMmYK, 0};
constexpr QdsdBuffers kSeven{7, kRowsCcMmYyK, 0};
// The same rows as kSeven, with 13 in place of 7.
constexpr QdsdBuffers kPaired{13, kRowsCcMmYyK, 0};
// Adds a second mask to kPaired, a subset of the first without kK. The rows of descriptors 33 and
// 34 use it.
constexpr QdsdBuffers kPairedLong{13, kRowsCcMmYyK, kRowsCcMmYy};
constexpr QdsdBuffers kNine{9, kRowsAll, 0};
constexpr QdsdBuffers kTwelve{12, kRowsAll, 0};
constexpr QdsdBuffers kEighteen{18, kRowsAll, 0};

// A 0 in the second descriptor place means that the row serves one descriptor. Where a descriptor
// has several rows, their masks share no bit and together make kAny: 83 has kA0 | kA2 (5) and kA1
// (2). An overlap would hide the later row, and a gap would leave that alternate value without a
// row. The second name does not depend on a second descriptor: the row of 112 has two names and
// one descriptor.
const QdsdSelection kSelection[] = {
    {{5, 0}, kAny, K::K2QDSD_100, 300, kKeep, kKeep, 4, 0, 11, {"K_300x600_1Pass", nullptr}, kBlack},
    {{6, 0}, kAny, K::CMY22QDSD_100, 300, 4, 4, 4, 0, 12, {"CMY_300x600_1Pass", nullptr}, kFour},
    {{7, 0}, kAny, K::CMYK22QDSD_100_100, 300, 4, 4, 4, 0, 13, {"CMYK_300x600_1Pass", nullptr}, kFour},
    {{8, 14}, kAny, K::K2QDSD_100, 600, kKeep, kKeep, 4, 0, 11, {"K_600x600_1Pass", "K_600x600_2Pass"}, kBlack},
    {{19, 0}, kAny, K::CcMmYy22QDSD_100_50, 600, 4, 3, 4, 0, 17, {"CcMmYy_600x600_2Pass", nullptr}, kSeven},
    {{20, 0}, kAny, K::CcMmYyK22QDSD_50_50_100, 600, 3, 3, 4, 0, 18, {"CcMmYyK_600x600_2Pass", nullptr}, kSeven},
    {{33, 0}, kAny, K::CcMmYy32QDSD_100_100, 600, 4, 4, 4, 0, 19, {"CCccMMmmYYyy_600x600_4Pass", nullptr},
     kPairedLong},
    {{34, 0}, kAny, K::CcMmYyK32QDSD_100_100_100, 600, 4, 4, 4, 0, 20, {"CCccMMmmYYyyK_600x600_4Pass", nullptr},
     kPairedLong},
    {{41, 0}, kAny, K::K2QDSD_25, 1200, kKeep, kKeep, 2, 1, 11, {"K_1200x600_4Pass", nullptr}, kBlack},
    {{48, 0}, kAny, K::K2QDSD_25, 1200, kKeep, kKeep, 2, 0, 11, {"K_1200x1200_4Pass", nullptr}, kBlack},
    {{51, 0}, kAny, K::CcMmYy22QDSD_25_25, 1200, 2, 2, 3, 0, 17, {"CcMmYyK_1200x1200_4Pass", nullptr}, kSeven},
    {{52, 0}, kA0, K::CcMmYy22QDSD_25_25, 1200, 2, 2, 2, 0, 17, {"CcMmYyK_1200x1200_8Pass", nullptr}, kSeven},
    {{52, 0}, kA1, K::CcMmYy22QDSD_50_50_1x2, 600, 3, 3, 3, 0, 17, {"CcMmYyK_1200x1200_8Pass", nullptr}, kSeven},
    {{52, 0}, kA2, K::CcMmYy32QDSD_100_100, 600, 4, 4, 4, 0, 19, {"CcMmYyK_1200x1200_8Pass", nullptr}, kPaired},
    {{53, 0}, kAny, K::CcMmYyK22QDSD_25_25_50, 1200, 2, 2, 3, 0, 18, {"CcMmYyK_1200x1200_4Pass", nullptr}, kSeven},
    {{54, 0}, kA0, K::CcMmYyK22QDSD_25_25_25, 1200, 2, 2, 2, 0, 18, {"CcMmYyK_1200x1200_8Pass", nullptr}, kSeven},
    {{54, 0}, kA1, K::CcMmYyK22QDSD_50_50_50_1x2, 600, 3, 3, 3, 0, 18, {"CcMmYyK_1200x1200_8Pass", nullptr},
     kSeven},
    {{54, 0}, kA2, K::CcMmYyK32QDSD_100_100_100, 600, 4, 4, 4, 0, 20, {"CcMmYyK_1200x1200_8Pass", nullptr},
     kPaired},
    {{79, 0}, kAny, K::K2QDSD_6_25, 2400, kKeep, kKeep, 0, 1, 11, {"K_4800x1200_16Pass", nullptr}, kBlack},
    {{83, 0}, kA0 | kA2, K::CcMmYy22QDSD_25_50_Coupled, 1200, 2, 3, 2, 0, 17, {"CcMmYyK_4800x1200_16Pass", nullptr},
     kSeven},
    {{83, 0}, kA1, K::CcMmYy22QDSD_12_5_25_Coupled, 2400, 1, 2, 1, 0, 17, {"CcMmYyK_4800x1200_16Pass", nullptr},
     kSeven},
    {{104, 0}, kAny, K::CMYKcm22QDSD_100_100, 300, 4, 4, 4, 0, 16, {"CMYcmK_300x600_1Pass", nullptr}, kSix},
    {{106, 0}, kAny, K::CCccMMmmYYyyKKccmm33QDSD_100_100_200, 600, 4, 4, 5, 0, 23,
     {"CCccMMmmYYyycmK_600x600_4Pass", nullptr}, kEighteen},
    {{108, 0}, kA0, K::CcMmYyKcm22QDSD_25_25_50, 1200, 2, 2, 3, 0, 24, {"CcMmYycmK_1200x1200_8Pass", nullptr}, kNine},
    {{108, 0}, kA1, K::CcMmYyKcm22QDSD_50_50_100_1x2, 600, 3, 3, 4, 0, 24, {"CcMmYycmK_1200x1200_8Pass", nullptr},
     kNine},
    {{108, 0}, kA2, K::CCccMMmmYYyyKKccmm33QDSD_100_100_200, 600, 4, 4, 5, 0, 26,
     {"CcMmYycmK_1200x1200_8Pass", nullptr}, kEighteen},
    {{109, 0}, kA1, K::CcMmYyKcm22QDSD_25_50_100_Coupled, 1200, 2, 3, 4, 0, 24,
     {"CcMmYycmK_4800x1200_16Pass", nullptr}, kNine},
    {{109, 0}, kA0 | kA2, K::CcMmYyKcm22QDSD_6_25_12_5_25_Coupled, 2400, 0, 1, 2, 1, 24,
     {"CcMmYycmK_4800x1200_16Pass", nullptr}, kNine},
    {{111, 0}, kAny, K::CcMmYyKKccmm23QDSD_50_50_200, 600, 3, 3, 5, 0, 25, {"CcMmYyccmmKK_600x600_2Pass", nullptr},
     kTwelve},
    {{112, 0}, kAny, K::K2QDSD_50_Fast, 600, kKeep, kKeep, 3, 0, 11, {"K_600x600_1Pass", "K_600x600_2Pass"},
     kBlack},
    {{113, 0}, kAny, K::CcMmYy22QDSD_25_25_Fast, 600, 2, 2, 3, 0, 17, {"CcMmYy_600x600_2Pass", nullptr}, kSeven},
    {{114, 0}, kAny, K::CcMmYyK22QDSD_25_25_50_Fast, 600, 2, 2, 3, 0, 18, {"CcMmYyK_600x600_2Pass", nullptr},
     kSeven},
    {{115, 0}, kAny, K::CcMmYyKKccmm23QDSD_25_25_50_Fast, 600, 2, 2, 3, 0, 25, {"CcMmYyccmmKK_600x600_2Pass", nullptr},
     kTwelve},
};

}  // namespace

// Indexes without a range check, so the id must be below kCount. The entry is static and stays
// valid for the whole run.
const QdsdKernelEntry& QdsdKernel(QdsdKernelId id) { return kKernels[static_cast<size_t>(id)]; }

// Lends the static table, which the caller must not free; `count` may be null when the length is
// not wanted.
const QdsdSelection* QdsdSelectionTable(unsigned* count) {
  if (count) *count = sizeof kSelection / sizeof kSelection[0];
  return kSelection;
}

// Returns the first row that lists the descriptor and has the alternate's bit. For 52 with 2 the
// bit is 4, so the kA0 and kA1 rows are passed over and the kA2 row is returned; 52 with 7 counts
// as 0 and gets the kA0 row.
const QdsdSelection* SelectQdsd(int32_t descriptor, uint16_t alternateModes) {
  // Values other than 1 and 2 fall back to 0, which also keeps the shift below within the three
  // bits of kAny.
  const unsigned alternate = alternateModes == 1 || alternateModes == 2 ? alternateModes : 0;
  // Descriptor 0 has to be refused explicitly, because it would otherwise match the free second
  // place of the first row.
  for (const QdsdSelection& row : kSelection)
    if ((row.descriptors[0] == descriptor || row.descriptors[1] == descriptor) && descriptor != 0 &&
        (row.alternates & (1u << alternate)))
      return &row;
  // Reached for descriptor 0 and for descriptors that no row lists; the caller must check for
  // null.
  return nullptr;
}
