#include "pa08/coco/brackwencoco.h"

#include <cvn/debugfile.h>

#include <cstdio>
#include <memory>
#include <new>

#include "pa08/coco/cocoengines.h"

namespace coco {

const char kOriginalTableFile[] = "c:\\ColorTable.Original";
const char kModifiedTableFile[] = "c:\\ColorTable.Modified";
const char kCmyRecordFile[] = "c:\\CMYcoco.bin";
const char kKcmRecordFile[] = "c:\\Kcmcoco.bin";

HeadArrangement ArrangementOf(tagColorCartridgeSetType cartridgeSet) {
  switch (cartridgeSet) {
    case 'G':
    case 'H':
    case 'b':
    case 'c':
      return HeadArrangement::kOneHead;
    case 'I':
    case 'd':
      return HeadArrangement::kTwoHeads;
    default:
      return HeadArrangement::kNone;
  }
}

}  // namespace coco

namespace {

bool IsCorrectedLetter(unsigned char letter) { return letter == 'U' || letter == 'V' || letter == 'W'; }

// A test file in the debug directory under the name's last component; one
// that cannot be opened is skipped.
void WriteTestFile(const char* name, const unsigned char* data, size_t bytes) {
  std::FILE* file = cvn::open_debug_file(name, "wb");
  if (!file) return;
  if (data && bytes) std::fwrite(data, 1, bytes, file);
  std::fclose(file);
}

// What a test file of a record holds: 268 bytes from its start, or what the
// block has of them.
size_t RecordTestBytes(size_t blockBytes, size_t skipped) {
  if (blockBytes <= skipped) return 0;
  const size_t there = blockBytes - skipped;
  return there < coco::kRecordTestFileBytes ? there : coco::kRecordTestFileBytes;
}

}  // namespace

int BrackwenCoCo::ModifyBin(unsigned char* colorBlock, unsigned int colorLength, unsigned char* photoBlock,
                            unsigned int photoLength, unsigned char* dataFile, int32_t mediaType,
                            tagColorCartridgeSetType cartridgeSet, int32_t printQuality, unsigned char* bin,
                            unsigned short coCoTest, unsigned char algorithm, int32_t printerSubFamily) {
  using coco::HeadArrangement;
  if (printQuality == 1 || !IsCorrectedLetter(algorithm) || !bin) return 0;
  const HeadArrangement heads = coco::ArrangementOf(cartridgeSet);
  // A missing block counts as an empty one.
  const size_t colorBytes = colorBlock ? colorLength : 0;
  const size_t photoBytes = photoBlock ? photoLength : 0;
  if (heads != HeadArrangement::kNone && colorBytes < 2) return 0;
  if (heads == HeadArrangement::kTwoHeads && photoBytes < 2) return 0;

  const bool test = coCoTest == 1;
  if (test) {
    WriteTestFile(coco::kOriginalTableFile, bin, coco::kColorPlanesBytes);
    // A set without a correction has no record: its file starts at the block.
    const size_t skipped = heads == HeadArrangement::kNone ? 0 : 1;
    const size_t cmy = RecordTestBytes(colorBytes, skipped);
    WriteTestFile(coco::kCmyRecordFile, cmy ? colorBlock + skipped : nullptr, cmy);
    if (heads == HeadArrangement::kTwoHeads) {
      const size_t kcm = RecordTestBytes(photoBytes, 1);
      WriteTestFile(coco::kKcmRecordFile, kcm ? photoBlock + 1 : nullptr, kcm);
    }
  }

  // A block shorter than the skipped byte and a whole record is not read;
  // a two-head correction writes six planes, which only 'W' bins have.
  bool changed = false;
  if (dataFile && heads == HeadArrangement::kOneHead && colorBytes >= coco::kBlockBytes) {
    changed = DoOneHeadCoCo(dataFile, colorBlock + 1, mediaType, printQuality, bin, printerSubFamily);
  } else if (dataFile && heads == HeadArrangement::kTwoHeads && algorithm == 'W' &&
             colorBytes >= coco::kBlockBytes && photoBytes >= coco::kBlockBytes) {
    changed = DoTwoHeadCoCo(dataFile, colorBlock + 1, photoBlock + 1, mediaType, printQuality, bin, printerSubFamily);
  }

  if (test) WriteTestFile(coco::kModifiedTableFile, bin, coco::kColorPlanesBytes);
  return changed ? 1 : 0;
}

bool BrackwenCoCo::DoOneHeadCoCo(unsigned char* dataFile, const unsigned char* colorRecord, int32_t media,
                                 int32_t quality, unsigned char* bin, int32_t subFamily) {
  // The data file is read little-endian where it is used, so it is not
  // brought to host order here: the buffer is shared by all bins of a page.
  std::unique_ptr<OneHeadCoCo> engine(new (std::nothrow) OneHeadCoCo());
  char deltaTable[coco::kOneHeadDeltas];
  if (!engine || !engine->CreateDefaultDeltaTable(dataFile, colorRecord, deltaTable, subFamily)) return false;
  return engine->MakeCoCoTable(static_cast<unsigned char>(media), static_cast<unsigned char>(quality), dataFile,
                               deltaTable, bin);
}

bool BrackwenCoCo::DoTwoHeadCoCo(unsigned char* dataFile, const unsigned char* colorRecord,
                                 const unsigned char* photoRecord, int32_t media, int32_t quality, unsigned char* bin,
                                 int32_t subFamily) {
  std::unique_ptr<TwoHeadCoCo> engine(new (std::nothrow) TwoHeadCoCo());
  char deltaTable[coco::kTwoHeadDeltas];
  if (!engine || !engine->CreateDefaultDeltaTable(dataFile, colorRecord, photoRecord, deltaTable, subFamily))
    return false;
  return engine->MakeCoCoTable(static_cast<unsigned char>(media), static_cast<unsigned char>(quality), dataFile,
                               deltaTable, bin);
}
