/*
 * Turns a packed measurement record and the printer data file into three matching Lab patch sets:
 * measured, nominal and reference. Both public readers run the same sequence, steered by a
 * constant description of the head. The record is unpacked, checked against the nominal patches,
 * and then all three sets are expanded in the same way. Each stage needs the one before it, so the
 * first failure ends the run and leaves its name in the report.
 */
#include "pa08/coco/measurement.h"

#include <cmath>
#include <memory>
#include <new>

#include "pa08/coco/coco.h"

namespace coco {

namespace {

bool Finite(const tagLAB* set, int n) {
  for (int p = 0; p < n; ++p)
    if (!std::isfinite(set[p].L) || !std::isfinite(set[p].a) || !std::isfinite(set[p].b)) return false;
  return true;
}

// What differs between the colour and the photo head's runs.
struct Head {
  int kind, patches, expanded;
  CoCoBlock nominal, reference, thresholds;
  // Member pointers let one routine call the check and the expansion that belong to the head; both
  // are called on freshly made objects.
  bool (CoCoDC::*check)(tagLAB*, const tagLAB*, const unsigned char*);
  bool (CoCo::*expand)(int, const tagLAB*, tagLAB*);
};

constexpr Head kColorHead = {0, kCmyPatches, kCmyExpanded, kNominalCmy, kReferenceCmy, kCmyThresholdTag,
                             &CoCoDC::CMY_CoCoDC, &CoCo::GetCmy149From57Data};
constexpr Head kPhotoHead = {1, kKcmPatches, kKcmExpanded, kNominalKcm, kReferenceKcm, kKcmThresholdTag,
                             &CoCoDC::KCM_CoCoDC, &CoCo::GetKcm81From49Data};

bool ReadPatchSets(const Head& head, const unsigned char* dataFile, const unsigned char* record, int32_t subFamily,
                   tagLAB* measuredOut, tagLAB* nominalOut, tagLAB* referenceOut, MeasurementReport* report) {
  // Without a caller's report the local one takes its place, so later steps write to r without
  // testing for null. The reset removes results of an earlier run.
  MeasurementReport local;
  MeasurementReport& r = report ? *report : local;
  r = MeasurementReport();
  auto refuse = [&r](const char* step) {
    r.refusedAt = step;
    return false;
  };
  if (!dataFile || !record) return refuse("input");
  const CoCoDataFile file(dataFile);
  // Both heads use these arrays, so kKcmPatches must not exceed kCmyPatches.
  tagLAB measured[kCmyPatches], nominal[kCmyPatches], reference[kCmyPatches];
  if (!file.LabBlock(head.nominal, nominal, head.patches) || !file.LabBlock(head.reference, reference, head.patches))
    return refuse("data file");

  std::unique_ptr<CoCoUncompress> unpacker(new (std::nothrow) CoCoUncompress());
  if (!unpacker) return refuse("memory");
  unpacker->SetReport(&r.unpack);
  r.unpacked = unpacker->Uncompress(record, measured, head.kind, subFamily);
  for (int p = 0; p < head.patches; ++p) r.decoded[p] = measured[p];
  if (!r.unpacked) return refuse("record");

  std::unique_ptr<CoCoDC> check(new (std::nothrow) CoCoDC());
  if (!check) return refuse("memory");
  check->SetReport(&r.check);
  // The check receives the measured patches as writable and runs before the expansion, so any
  // change it makes is carried into the expanded set.
  if (!((*check).*head.check)(measured, nominal, file.Block(head.thresholds))) return refuse("check");
  r.checked = true;

  std::unique_ptr<CoCo> expansion(new (std::nothrow) CoCo());
  if (!expansion) return refuse("memory");
  // The expansion writes straight into the caller's sets. After a refusal from here on they may
  // already be partly or wholly overwritten, so only a true result makes them usable.
  if (!((*expansion).*head.expand)(head.patches, measured, measuredOut) ||
      !((*expansion).*head.expand)(head.patches, nominal, nominalOut) ||
      !((*expansion).*head.expand)(head.patches, reference, referenceOut))
    return refuse("expansion");
  // Far-off finite data can still overflow the model.
  if (!Finite(measuredOut, head.expanded) || !Finite(nominalOut, head.expanded) ||
      !Finite(referenceOut, head.expanded))
    return refuse("expansion");
  r.expanded = true;
  return true;
}

}  // namespace

bool ReadCmyPatchSets(const unsigned char* dataFile, const unsigned char* record, int32_t subFamily,
                      CmyPatchSets& sets, MeasurementReport* report) {
  return ReadPatchSets(kColorHead, dataFile, record, subFamily, sets.measured, sets.nominal, sets.reference, report);
}

bool ReadKcmPatchSets(const unsigned char* dataFile, const unsigned char* record, int32_t subFamily,
                      KcmPatchSets& sets, MeasurementReport* report) {
  return ReadPatchSets(kPhotoHead, dataFile, record, subFamily, sets.measured, sets.nominal, sets.reference, report);
}

}  // namespace coco
