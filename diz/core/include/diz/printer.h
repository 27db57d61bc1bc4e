// The printer record: media, cartridges and the printer facts (identifier,
// serial number, colour-correction data file path).
#pragma once

#include <diz/attribute.h>
#include <diz/cartridge.h>
#include <diz/dizenums.h>
#include <diz/media.h>
#include <diz/printjob.h>

#include <cstddef>
#include <cstdint>

class DIZ_EXPORT Printer {
 public:
  Printer();
  virtual ~Printer() {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Null or longer than 16 characters: 1.
  uint32_t SetPrinterSerialNumber(const AttributeContext& ctx, const char* serialNumber);
  // Null or longer than 550 characters: 1, nothing changes. Otherwise kept
  // (at most 549 characters) here, and in ctx.pchEngineCocoBinPath when it
  // fits whole (a path of 550 leaves the engine's copy empty).
  uint32_t SetCocoBinPathName(const AttributeContext& ctx, const char* path);

#ifdef CVN_MONOLITHIC
  static constexpr size_t kDocumentNameSize = 550;  // 549 characters and a zero
  // Null: 1. A name shorter than 551 characters is kept here (cut to 549)
  // and the state moves to 7; a longer one answers 1 and changes neither.
  // `engineCopy` (kDocumentNameSize bytes), the name the next first page
  // hands on, always receives the name cut to 549.
  uint32_t SetDocumentName(const AttributeContext& ctx, const char* name, char* engineCopy);
  uint32_t GetDocumentName(char** name);  // points at the record's copy
#endif
  uint32_t GetPrinterSerialNumber(char** serialNumber);  // points at the record's copy
  uint32_t GetCocoBinPathName(char** path);              // points at the record's copy
  // A Kcm or K slot reads with use flag 0 while the media class is 10.
  uint32_t GetInstalledCartridge(tagDIZCartridgeLocationType location, tagDIZCartridgeType* type,
                                 uint32_t* useCartridge) const;
  // The use flag a slot reports (same media rule); location 0 or 1.
  uint32_t EffectiveUseFlag(tagDIZCartridgeLocationType location) const;

  Media m_Media;
  Cartridge m_Cartridge;
  uint32_t m_b4PrinterID;
  char m_achPrinterSerialNumber[DIZ_SERIAL_NUMBER_MAX + 1];
  char m_achCocoBinPathName[DIZ_PATH_BUFFER_SIZE];
#ifdef CVN_MONOLITHIC
  char m_achDocumentName[kDocumentNameSize] = {};
#endif
};
