/*
 * Stores what the host tells the library about a printer: its serial number, the path of a binary
 * file and, in the one-library build, a document name. Each setter logs its argument, asks the
 * context whether setting is allowed, checks and copies the text, and calls Accept only on
 * success. The getters hand out the stored buffers through dizrecords::Get. The cartridge queries
 * combine the cartridge record with the loaded media, so their answer can change when only the
 * media does.
 */
#include <diz/printer.h>

#include <cstring>

#include "recordsetter.h"

Printer::Printer() : m_b4PrinterID(4294967295u) {
  m_achPrinterSerialNumber[0] = '\0';
  m_achCocoBinPathName[0] = '\0';
}

uint32_t Printer::SetPrinterSerialNumber(const AttributeContext& ctx, const char* serialNumber) {
  MethodTrace trace(ctx, "SetPrinterSerialNumber");
  if (KeyLog* log = trace.Log()) log->LogKeyValueCharTypeBuffer("acPrinterSerialNumber", serialNumber);
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!serialNumber) return DIZ_FAILED;
  size_t n = std::strlen(serialNumber);
  if (n > DIZ_SERIAL_NUMBER_MAX) return DIZ_FAILED;
  // n + 1 takes the terminator along, so no separate write is needed.
  std::memcpy(m_achPrinterSerialNumber, serialNumber, n + 1);
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Printer::SetCocoBinPathName(const AttributeContext& ctx, const char* path) {
  MethodTrace trace(ctx, "SetCoCoBinPathName");
  if (KeyLog* log = trace.Log()) log->LogKeyValueCharTypeBuffer("pchCocoBinPathName", path);
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!path) return DIZ_FAILED;
  size_t n = std::strlen(path);
  // A refused path changes nothing, the engine's copy included.
  if (n > DIZ_PATH_BUFFER_SIZE) return DIZ_FAILED;
  // Only a path of exactly DIZ_PATH_BUFFER_SIZE characters is shortened here, losing its last
  // character to the terminator; longer ones were refused above.
  size_t keep = n < DIZ_PATH_BUFFER_SIZE - 1 ? n : DIZ_PATH_BUFFER_SIZE - 1;
  std::memcpy(m_achCocoBinPathName, path, keep);
  m_achCocoBinPathName[keep] = '\0';
  // The engine opens its copy: a path it cannot hold whole would open
  // another file, so it holds none.
  if (ctx.pchEngineCocoBinPath) {
    const size_t use = n == keep ? n : 0;
    std::memcpy(ctx.pchEngineCocoBinPath, path, use);
    ctx.pchEngineCocoBinPath[use] = '\0';
  }
  ctx.Accept();
  return DIZ_SUCCESS;
}

#ifdef CVN_MONOLITHIC
namespace {

// Copies at most size - 1 characters and terminates.
void CopyCut(char* to, size_t size, const char* from) {
  std::memset(to, 0, size);
  const size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
}

}  // namespace

uint32_t Printer::SetDocumentName(const AttributeContext& ctx, const char* name, char* engineCopy) {
  MethodTrace trace(ctx, "SetDocumentName");
  if (KeyLog* log = trace.Log()) log->LogKeyValueCharTypeBuffer("pchDocumentName", name);
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!name) return DIZ_FAILED;
  // A name of exactly kDocumentNameSize characters still counts as fitting, though CopyCut then
  // keeps one character less.
  const bool fits = strnlen(name, kDocumentNameSize + 1) < kDocumentNameSize + 1;
  if (fits) CopyCut(m_achDocumentName, kDocumentNameSize, name);
  // The engine's buffer gets the cut name even when the call goes on to fail, while the member
  // keeps its old value.
  if (engineCopy) CopyCut(engineCopy, kDocumentNameSize, name);
  if (!fits) return DIZ_FAILED;
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Printer::GetDocumentName(char** name) {
  return dizrecords::Get(name, static_cast<char*>(m_achDocumentName));
}
#endif

uint32_t Printer::GetPrinterSerialNumber(char** serialNumber) {
  return dizrecords::Get(serialNumber, static_cast<char*>(m_achPrinterSerialNumber));
}

uint32_t Printer::GetCocoBinPathName(char** path) {
  return dizrecords::Get(path, static_cast<char*>(m_achCocoBinPathName));
}

// Returns 0 both for a cartridge that is switched off and for a failed lookup; callers that must
// tell them apart use the status of GetInstalledCartridge.
uint32_t Printer::EffectiveUseFlag(tagDIZCartridgeLocationType location) const {
  tagDIZCartridgeType type = CT_NOT_SET;
  uint32_t use = 0;
  if (m_Cartridge.GetInstalledCartridge(location, &type, &use) != DIZ_SUCCESS) return 0;
  // Black heads are not used on media class 10.
  if ((type == CT_Kcm || type == CT_K) && m_Media.m_eMediaType == 10) return 0;
  return use;
}

uint32_t Printer::GetInstalledCartridge(tagDIZCartridgeLocationType location, tagDIZCartridgeType* type,
                                        uint32_t* useCartridge) const {
  uint32_t status = m_Cartridge.GetInstalledCartridge(location, type, useCartridge);
  // Replaces the recorded flag with the media-dependent one, so a black head on media class 10
  // reports its type but a use flag of 0.
  if (status == DIZ_SUCCESS) *useCartridge = EffectiveUseFlag(location);
  return status;
}
