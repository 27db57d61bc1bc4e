// The swath-setup operations every command-generator plug-in shares, between
// PSSBase and each family's PSS: the printer-settings check against the
// family's limits and lists, the job check that ends in the family's print-mode
// choice, the compression type and the element chain built in code.
//
// Everything is read from the PSSBase state that the family's constructor
// fills; the family adds its identifiers, its class names and
// GenerateBinaryCMYKDescriptor.
#pragma once

#include <diz/pssbase.h>

#include <cstddef>
#include <cstdint>

class PSSGeneric : public PSSBase {
 public:
  // One print mode as the binary-descriptor bag carries it: descriptor,
  // "FileType", "NumberOfPlanes", then per slot the vertical, horizontal,
  // vertical input and horizontal input resolutions, passes and planes.
  struct SlotMode {
    uint16_t verticalRes, horizontalRes, verticalInputRes, horizontalInputRes;
    uint16_t passes, planes;
  };
  struct PrintMode {
    uint8_t descriptor, fileType, planes;
    SlotMode slot[2];
  };

  // The element chain built in code, first to last; each element's "Name" is
  // its class name, source pad 0 feeds sink pad 0 of the next.
  static const char* const kChainElements[];
  static constexpr unsigned kChainLength = 7;

  // 3: swaths go out delta-row compressed.
  unsigned GetCompressionType(tagDIZCompressionType* compression) override;
  // The base checks, then unset input resolutions (14, 15), margins and sizes
  // against the scaled limits (17, 16, 18, 19, 20) and the installed
  // cartridges (29). The slot types and use flags are kept as they are read.
  unsigned VerifyPrinterSettings() override;
  // The base checks, then the family's print-mode choice; 1 when no mode fits.
  unsigned VerifyJobSettings() override;
  // Creates, names and adds the seven elements, connects them in order and
  // names the pipeline's sink and source elements. 0 at the first failure;
  // what was added stays in the pipeline, an element not added is deleted.
  int BuildPipeline(ZYTA::EPipeline* pipeline) override;

 protected:
  // Rewrites the binary-descriptor bag and the dual-head and fade-black
  // options for the page; leaves "CMYKBinaryDescriptor" 1 when no mode fits.
  virtual void GenerateBinaryCMYKDescriptor() = 0;

  // The bag's seventeen keys with their reset values (descriptor 1: no mode),
  // written afresh in their fixed order.
  void ResetBinaryDescriptor();
  // The mode's values with the page's effective cartridge types.
  void WriteBinaryDescriptor(const PrintMode& mode, tagDIZCartridgeType slot1, tagDIZCartridgeType slot2);

  // With the debugging settings on, "DualHeadPrinting" of section
  // "Configuration" replaces the dual-head option the family computed; the
  // file is read again so that it can change between pages.
  void ApplyDualHeadSetting();
  // The cartridges a page prints with, from the slot types and use flags
  // VerifyPrinterSettings kept (the family has already said what an empty
  // slot flagged in use holds): a slot not in use holds none; a colour +
  // black pair prints grey pages and plain pages of colour content 1 with
  // black only, and envelopes with colour only.
  void DropIdleCartridges();

  // The row of a family's mode table for this descriptor; null when none.
  template <size_t N>
  static const PrintMode* FindMode(const PrintMode (&rows)[N], unsigned descriptor) {
    for (const PrintMode& mode : rows) {
      if (mode.descriptor == descriptor) return &mode;
    }
    return nullptr;
  }

  // "CMYKBinaryDescriptor" of the bag (1 when absent).
  unsigned CurrentDescriptor() const;
  // One page's limit check: the value against [factor × min, factor × max].
  static bool WithinSigned(int32_t value, unsigned factor, int min, int max);
  static bool WithinUnsigned(uint32_t value, unsigned factor, unsigned min, unsigned max);

 private:
  unsigned VerifyMarginsAndSizes() const;
  unsigned VerifyCartridges();
};

// A family's print-mode choice: per cartridge pair (`slot1`, `slot2`) a
// table whose `cells` run print quality 1 to 4 down and media class 1 to 6
// across. The table of a page's pair, or null when none names the pair or
// the quality or media lies outside the grid. Photos on transparencies
// without a black channel print with colour only: `colourBlack` hands such
// a page over to `colourOnly`.
template <typename Table, size_t N>
const Table* ChoiceTableOf(const Table* const (&tables)[N], const Table& colourBlack, const Table& colourOnly,
                           tagDIZCartridgeType slot1, tagDIZCartridgeType slot2, uint32_t quality, uint32_t media,
                           bool photoWithoutBlack) {
  const Table* table = nullptr;
  for (const Table* candidate : tables) {
    if (candidate->slot1 == slot1 && candidate->slot2 == slot2) table = candidate;
  }
  if (!table || quality < PQ_QUICK_PRINT || quality > PQ_BEST) return nullptr;
  if (media < MT_PLAIN || media > MT_GREETING_CARD) return nullptr;
  if (table == &colourBlack && media == MT_TRANSPARENCY && photoWithoutBlack) table = &colourOnly;
  return table;
}
