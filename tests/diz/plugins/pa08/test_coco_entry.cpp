// The colour-correction entry: the factory, ModifyBin's gates and test
// files, the data side of the data file, and the measurement run behind the
// two drivers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "cocotest.h"
#include "halftonetest.h"
#include "pa08/coco/brackwencoco.h"
#include "pa08/coco/coco.h"
#include "pa08/coco/measurement.h"
#include "pa08/hpehfactory.h"

namespace {

using cocotest::Bytes;
using cocotest::LabSet;

using cocotest::DefaultData;

// A printhead block as the host passes it: lead byte, record, and two
// bytes more so a record's test file can hold its 268 bytes.
Bytes Block(int kind) {
  const LabSet patches = kind == 0 ? cocotest::NominalCmy() : cocotest::NominalKcm();
  Bytes b = cocorecord::EncodeBlock(kind, patches.data());
  b.push_back(0xEE);
  b.push_back(0xDD);
  return b;
}

// A bin of `planes` planes with distinct bytes.
Bytes Bin(int planes) {
  Bytes bin(coco::kBinPlaneBytes * static_cast<size_t>(planes));
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<uint8_t>(i * 7 + i / 4913);
  return bin;
}

int Planes(unsigned char letter) { return letter == 'U' ? 3 : letter == 'V' ? 4 : 6; }

TEST(CoCoEntry, FactoryServesBrackwenCoCoOnly) {
  FACTORY::CoCoBrackwenFactory factory;
  std::unique_ptr<CoCoWrapper> coco(static_cast<CoCoWrapper*>(factory.CreateObject("BrackwenCoCo")));
  ASSERT_NE(nullptr, coco);
  EXPECT_NE(nullptr, dynamic_cast<BrackwenCoCo*>(coco.get()));
  EXPECT_EQ(nullptr, factory.CreateObject("brackwencoco"));
  EXPECT_EQ(nullptr, factory.CreateObject("BrackwenCoCo "));
  EXPECT_EQ(nullptr, factory.CreateObject(nullptr));
  EXPECT_EQ(nullptr, factory.CreateElement("BrackwenCoCo"));
  EXPECT_EQ(nullptr, factory.CreateQObject("BrackwenCoCo"));
}

TEST(CoCoEntry, GatesAndTestFiles) {
  const Bytes color = Block(0), photo = Block(1);
  struct Case {
    const char* name;
    int32_t quality;
    unsigned char letter;
    int set;
    size_t colorLength, photoLength;
    // Expected test files: bytes written, -1 for none.
    long original, cmy, kcm, modified;
    size_t cmyFrom;  // first block byte in "c:\CMYcoco.bin"
    int corrected;   // ModifyBin's answer
  };
  const long T = static_cast<long>(coco::kColorPlanesBytes);
  const size_t C = color.size(), P = photo.size();
  const std::vector<Case> cases = {
      {"quick print", 1, 'U', 'G', C, P, -1, -1, -1, -1, 0, 0},
      {"letter T", 2, 'T', 'G', C, P, -1, -1, -1, -1, 0, 0},
      {"letter X", 2, 'X', 'I', C, P, -1, -1, -1, -1, 0, 0},
      {"set F corrects nothing", 2, 'U', 'F', C, P, T, 268, -1, T, 0, 0},
      {"set G, colour length 1", 2, 'U', 'G', 1, P, -1, -1, -1, -1, 0, 0},
      {"set I, photo length 0", 2, 'W', 'I', C, 0, -1, -1, -1, -1, 0, 0},
      {"set d, photo length 1", 2, 'W', 'd', C, 1, -1, -1, -1, -1, 0, 0},
      {"set G", 3, 'U', 'G', C, P, T, 268, -1, T, 1, 1},
      {"set c", 4, 'V', 'c', C, P, T, 268, -1, T, 1, 1},
      {"set I", 2, 'W', 'I', C, P, T, 268, 268, T, 1, 1},
      // A short block is never read past; its test file holds what it has.
      {"set H, colour block of 100 bytes", 2, 'V', 'H', 100, P, T, 99, -1, T, 1, 0},
      {"set I, photo block of 2 bytes", 2, 'W', 'I', C, 2, T, 268, 1, T, 1, 0},
      // Two heads write six planes: a 'U' or 'V' bin is left as it is.
      {"set I on a V bin", 2, 'V', 'I', C, P, T, 268, 268, T, 1, 0},
      {"set d on a U bin", 2, 'U', 'd', C, P, T, 268, 268, T, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ht::DebugDir dir;
    // Exactly sized copies: the sanitizers catch any read past them.
    Bytes colorBlock(color.begin(), color.begin() + static_cast<long>(c.colorLength));
    Bytes photoBlock(photo.begin(), photo.begin() + static_cast<long>(c.photoLength));
    Bytes data = DefaultData();
    Bytes bin = Bin(Planes(c.letter));
    const Bytes before = bin;
    BrackwenCoCo coco;
    EXPECT_EQ(c.corrected, coco.ModifyBin(colorBlock.empty() ? nullptr : colorBlock.data(),
                                static_cast<unsigned>(c.colorLength), photoBlock.empty() ? nullptr : photoBlock.data(),
                                static_cast<unsigned>(c.photoLength), data.data(), 2, c.set, c.quality, bin.data(), 1,
                                c.letter, 3));
    if (!c.corrected) {
      EXPECT_EQ(bin, before);
    }
    EXPECT_EQ(bin[coco::kBinPlaneBytes - 1], before[coco::kBinPlaneBytes - 1]);  // entry 4,912
    EXPECT_EQ(data, DefaultData());  // the shared buffer is never rewritten
    auto expectFile = [&](const char* name, long bytes, const Bytes& want) {
      const std::string got = dir.Read(name);
      if (bytes < 0) {
        EXPECT_NE(0, access(dir.File(name).c_str(), F_OK)) << name;
        return;
      }
      ASSERT_EQ(static_cast<long>(got.size()), bytes) << name;
      ASSERT_GE(want.size(), got.size()) << name;
      EXPECT_EQ(got, std::string(want.begin(), want.begin() + bytes)) << name;
    };
    expectFile("ColorTable.Original", c.original, before);
    expectFile("ColorTable.Modified", c.modified, bin);
    expectFile("CMYcoco.bin", c.cmy, Bytes(colorBlock.begin() + static_cast<long>(std::min(c.cmyFrom, c.colorLength)),
                                           colorBlock.end()));
    expectFile("Kcmcoco.bin", c.kcm, Bytes(photoBlock.begin() + (photoBlock.empty() ? 0 : 1), photoBlock.end()));
  }
}

TEST(CoCoEntry, TestFilesGoOnlyToTheDebugDirectory) {
  ht::DebugDir dir;
  Bytes color = Block(0), data = DefaultData(), bin = Bin(3);
  BrackwenCoCo coco;
  coco.ModifyBin(color.data(), static_cast<unsigned>(color.size()), nullptr, 0, data.data(), 1, 'G', 2, bin.data(), 1,
                 'U', 0);
  for (const char* name : {"ColorTable.Original", "CMYcoco.bin", "ColorTable.Modified"}) {
    EXPECT_EQ(0, access(dir.File(name).c_str(), F_OK)) << name;
    EXPECT_NE(0, access(name, F_OK)) << name;
    EXPECT_NE(0, access((std::string("c:\\") + name).c_str(), F_OK)) << name;
  }
  // Test 0 writes nothing.
  ht::DebugDir quiet;
  coco.ModifyBin(color.data(), static_cast<unsigned>(color.size()), nullptr, 0, data.data(), 1, 'G', 2, bin.data(), 0,
                 'U', 0);
  EXPECT_NE(0, access(quiet.File("ColorTable.Original").c_str(), F_OK));
}

TEST(CoCoEntry, PaperAndTableOfMediaAndQuality) {
  // The paper index by media code, and the table choice by quality.
  const int paperOf[] = {0, 0, 1, 2, 5, 6, 7, 3, 4, 2, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0};
  for (int media = 0; media < 20; ++media)
    for (int quality = 0; quality <= 6; ++quality) {
      unsigned char paper = 99, table = 99;
      CoCo::GetHostCocoPaerQuality(static_cast<unsigned char>(media), static_cast<unsigned char>(quality), &paper,
                                   &table);
      const bool glossyKind = media == 3 || media == 7 || media == 8 || media == 9;
      const int wantTable = quality == 4 ? 1 : quality == 3 ? (glossyKind ? 0 : 1) : 0;
      EXPECT_EQ(paper, paperOf[media]) << media;
      EXPECT_EQ(table, wantTable) << media << " " << quality;
    }
  EXPECT_EQ(CoCo::CoefficientTableOffset(false, 8, 3), 10416u);
  EXPECT_EQ(CoCo::CoefficientTableOffset(true, 2, 4), 18363u);
  EXPECT_EQ(CoCo::CoefficientTableOffset(false, 12, 2), 7416u);
  EXPECT_EQ(CoCo::CoefficientTableOffset(true, 6, 4), 16548u + 7 * 1210 + 605);  // the last table ends the region
  Bytes data = DefaultData();
  EXPECT_EQ(CoCo::GetCoefficientTable(false, 8, 3, data.data()), data.data() + 10416);
  // Every table of the default file holds its paper's percentage.
  EXPECT_EQ(data[10416], 72);   // paper 4 at 80 %
  EXPECT_EQ(data[18363], 95);   // coated, best
  EXPECT_EQ(data[7416 + 5 * 750 + 375], 0);  // transparency
}

TEST(CoCoEntry, ByteOrderFixUpTouchesExactlyTheTenBlocks) {
  const Bytes original = DefaultData();
  Bytes copy = original;
  CoCo::MakeCoCoBinEndianIndependant(copy.data());
  EXPECT_EQ(copy, original);  // this host is little-endian
  // As a big-endian host would: every element of the ten blocks reversed,
  // every other byte as it was.
  CoCo::ConvertDataBlocks(copy.data(), true);
  std::vector<int> elementSize(original.size(), 0);
  std::vector<size_t> elementStart(original.size(), 0);
  for (const coco::CoCoDataBlock& row : CoCo::mCoCoDataBlockInfo)
    for (size_t i = 0; i < size_t{row.count} * row.size; ++i) {
      elementSize[row.offset + i] = static_cast<int>(row.size);
      elementStart[row.offset + i] = row.offset + i / row.size * row.size;
    }
  size_t inBlocks = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    if (elementSize[i] == 0) {
      ASSERT_EQ(copy[i], original[i]) << i;
      continue;
    }
    ++inBlocks;
    const size_t mirror = elementStart[i] + (elementStart[i] + elementSize[i] - 1 - i);
    ASSERT_EQ(copy[i], original[mirror]) << i;
  }
  EXPECT_EQ(inBlocks, 171u * 4 * 2 + 2256 * 2 + 147 * 4 * 2 + 978 * 2 + 2 + 55 * 4 + 2 + 22 * 4);
  // Not idempotent: converting again undoes it.
  CoCo::ConvertDataBlocks(copy.data(), true);
  EXPECT_EQ(copy, original);
}

TEST(CoCoEntry, MeasurementRunOfNominalHeads) {
  const Bytes data = DefaultData(), color = Block(0), photo = Block(1);
  coco::CmyPatchSets cmy;
  coco::KcmPatchSets kcm;
  coco::MeasurementReport report;
  ASSERT_TRUE(coco::ReadCmyPatchSets(data.data(), color.data() + 1, 0, cmy, &report));
  EXPECT_TRUE(report.unpacked && report.checked && report.expanded);
  ASSERT_TRUE(coco::ReadKcmPatchSets(data.data(), photo.data() + 1, 0, kcm, &report));
  // The nominal and reference sets come from the data file: their grids'
  // corners are its patches.
  const LabSet nominal = cocotest::NominalCmy();
  LabSet reference(coco::kCmyPatches);
  cocodata::ReferenceCmyPatches(reference.data());
  EXPECT_TRUE(cocotest::LabNear(cmy.nominal[124], nominal[26], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(cmy.reference[124], reference[26], 1e-3f));
  EXPECT_TRUE(cocotest::LabNear(cmy.measured[0], cocotest::Quantised(nominal)[0], 1e-3f));
  LabSet kcmReference(coco::kKcmPatches);
  cocodata::ReferenceKcmPatches(kcmReference.data());
  EXPECT_TRUE(cocotest::LabNear(kcm.reference[80], kcmReference[48], 1e-3f));
  // A measured head about like the nominal one is within a few units of it.
  for (int p = 0; p < coco::kCmyExpanded; ++p)
    ASSERT_TRUE(cocotest::LabNear(cmy.measured[p], cmy.nominal[p], 1.0f)) << p;
  // The drivers run the whole correction; a nominal head moves no entry by
  // more than a unit or two, and never K.
  Bytes bin = Bin(6), mutableData = data;
  const Bytes before = bin;
  BrackwenCoCo coco;
  EXPECT_TRUE(coco.DoOneHeadCoCo(mutableData.data(), color.data() + 1, 2, 2, bin.data(), 0));
  EXPECT_TRUE(coco.DoTwoHeadCoCo(mutableData.data(), color.data() + 1, photo.data() + 1, 2, 2, bin.data(), 0));
  for (size_t i = 0; i < bin.size(); ++i) ASSERT_LE(std::abs(int(bin[i]) - int(before[i])), 2) << i;
  EXPECT_TRUE(std::equal(bin.begin() + 3 * coco::kBinPlaneBytes, bin.begin() + 4 * coco::kBinPlaneBytes,
                         before.begin() + 3 * coco::kBinPlaneBytes));
  EXPECT_EQ(data, mutableData);
}

TEST(CoCoEntry, NonFiniteDataFileValuesRefuseTheRun) {
  // A NaN passes no comparison of the check, so a block the run reads must
  // be finite: nominal and reference patches, and the thresholds.
  struct Case {
    const char* name;
    size_t offset;
    float value;
    bool photo;
  };
  const std::vector<Case> cases = {
      {"nominal CMY", 1536 + 12 * 20 + 4, NAN, false},  {"reference CMY", 2220 + 8, INFINITY, false},
      {"CMY threshold", 26230 + 4 * 13, NAN, false},    {"nominal Kcm", 13416, -INFINITY, true},
      {"reference Kcm", 14004 + 12 * 48 + 8, NAN, true}, {"Kcm threshold", 26452 + 4 * 21, NAN, true},
  };
  const Bytes color = Block(0), photo = Block(1);
  for (const Case& c : cases) {
    Bytes data = DefaultData();
    cocotest::PutF32(data, c.offset, c.value);
    coco::MeasurementReport report;
    bool ok;
    if (c.photo) {
      coco::KcmPatchSets kcm;
      ok = coco::ReadKcmPatchSets(data.data(), photo.data() + 1, 0, kcm, &report);
    } else {
      coco::CmyPatchSets cmy;
      ok = coco::ReadCmyPatchSets(data.data(), color.data() + 1, 0, cmy, &report);
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_FALSE(report.expanded) << c.name;
  }
  // Finite values far out of scale overflow the model: refused as well.
  Bytes data = DefaultData();
  cocotest::PutF32(data, 2220 + 12 * 3, 3e38f);
  coco::CmyPatchSets cmy;
  EXPECT_FALSE(coco::ReadCmyPatchSets(data.data(), color.data() + 1, 0, cmy));
}

TEST(CoCoEntry, ARecordThatFailsLeavesTheRunAtTheRecord) {
  const Bytes data = DefaultData();
  Bytes color = Block(0);
  cocorecord::FlipBit(color, cocorecord::GroupRowParityBit(2, 1), 1);
  coco::CmyPatchSets cmy;
  coco::MeasurementReport report;
  EXPECT_FALSE(coco::ReadCmyPatchSets(data.data(), color.data() + 1, 0, cmy, &report));
  EXPECT_STREQ(report.refusedAt, "record");
  // A photo head that prints far too light: the check refuses it.
  LabSet light = cocotest::NominalKcm();
  for (tagLAB& p : light) p.L = std::fmin(p.L + 9.0f, 100.0f);
  const Bytes photo = cocorecord::EncodeBlock(1, light.data());
  coco::KcmPatchSets kcm;
  EXPECT_FALSE(coco::ReadKcmPatchSets(data.data(), photo.data() + 1, 0, kcm, &report));
  EXPECT_STREQ(report.refusedAt, "check");
}

}  // namespace
