/*
 * Keeps what callers report about the two cartridge slots: alignment values, a cartridge type and
 * use flag for each slot, and private copies of printhead data blocks. The setters share one
 * course: log the arguments, enter the trace, ask the context whether a setter may run now, check
 * the arguments, store, then call Accept. A call turned down on the way leaves the stored values
 * as they were and is not accepted. The getters need no context and answer a status code beside
 * their outputs.
 */
#include <diz/cartridge.h>

#include <zyta/properties.h>

#include <cstdlib>
#include <cstring>

#include "recordsetter.h"

Cartridge::Cartridge()
    : m_eSlot1CartridgeType(CT_NOT_SET),
      m_eSlot2CartridgeType(CT_NOT_SET),
      m_fSlot1UseCartridge(0),
      m_fSlot2UseCartridge(0),
      m_pbColorCoCoData(nullptr),
      m_b4ColorCoCoDataLength(0),
      m_pbPhotoCoCoData(nullptr),
      m_b4PhotoCoCoDataLength(0) {
  // All bits set marks a field that no setter has written yet; 0 would not do, as a caller may
  // store it.
  for (uint32_t& v : m_ab4AlignmentValues) v = 4294967295u;
}

Cartridge::~Cartridge() {
  std::free(m_pbColorCoCoData);
  std::free(m_pbPhotoCoCoData);
}

uint32_t Cartridge::SetAlignmentInformation(const AttributeContext& ctx, tagDIZAlignmentFieldType index,
                                            uint32_t value) {
  MethodTrace trace(ctx, "SetAlignmentInformation");
  if (KeyLog* log = trace.Log()) {
    log->LogKeyValue("eAlignmentFieldIndex", static_cast<uint32_t>(index));
    log->LogKeyValue("b4AlignmentValue", value);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  uint32_t i = static_cast<uint32_t>(index);
  if (i >= DIZ_ALIGNMENT_VALUE_COUNT) return DIZ_INVALID_INDEX;
  m_ab4AlignmentValues[i] = value;
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Cartridge::SetInstalledCartridge(const AttributeContext& ctx, tagDIZCartridgeLocationType location,
                                          tagDIZCartridgeType type, uint32_t useCartridge) {
  // The configuration may say which black head is really fitted.
  uint16_t heads = 0;
  // Without a configuration heads stays 0, which leaves the caller's type alone. The correction
  // comes before the trace so that the log shows the type that is stored: CT_K with Heads 51 is
  // logged and kept as CT_Kcm.
  if (ctx.pConfiguration) ctx.pConfiguration->GetProperty("Heads", &heads, static_cast<uint16_t>(0), "Configuration");
  if (heads != 0 && (type == CT_Kcm || type == CT_K)) {
    if (heads == 1 || heads == 49)
      type = CT_K;
    else if (heads == 3 || heads == 51)
      type = CT_Kcm;
  }
  MethodTrace trace(ctx, "SetInstalledCartridge");
  if (KeyLog* log = trace.Log()) {
    log->LogKeyValue("eLocation", static_cast<uint32_t>(location));
    log->LogKeyValue("eCartridge", static_cast<uint32_t>(type));
    log->LogKeyValueBoolType("fUseCartridge", useCartridge);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (location != CL_SLOT1 && location != CL_SLOT2) return DIZ_INVALID_INDEX;
  if (type < CT_NONE || type > CT_CMY_PIGMENTED) return DIZ_INVALID_VALUE;
  if (location == CL_SLOT1) {
    m_eSlot1CartridgeType = type;
    m_fSlot1UseCartridge = useCartridge;
  } else {
    m_eSlot2CartridgeType = type;
    m_fSlot2UseCartridge = useCartridge;
  }
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Cartridge::SetPrintheadCoCoData(const AttributeContext& ctx, tagDIZCartridgeType type,
                                         const unsigned char* data, uint32_t length) {
  MethodTrace trace(ctx, "SetPrintheadCoCoData");
  if (KeyLog* log = trace.Log()) {
    log->LogKeyValue("eCartridge", static_cast<uint32_t>(type));
    log->LogKeyValue("b4DataLength", length);
    if (length != 0) log->LogKeyValueByteBuffer("pbPrintheadCoCoData", data, length);
  }
  trace.Enter();
  if (!ctx.SetterAllowed()) return DIZ_INVALID_STATE;
  if (!data || length == 0) return DIZ_FAILED;
  // The copy is made before the old buffer is freed, so a failed allocation keeps the earlier
  // data, and a pointer obtained from GetPrintheadCoCoData may be passed back in.
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(length));
  if (!copy) return DIZ_INSUFFICIENT_MEMORY;
  std::memcpy(copy, data, length);
  // Both colour types share one buffer: data set for CT_CMY_PIGMENTED replace those set for
  // CT_CMY.
  if (type == CT_CMY || type == CT_CMY_PIGMENTED) {
    std::free(m_pbColorCoCoData);
    m_pbColorCoCoData = copy;
    m_b4ColorCoCoDataLength = length;
  } else if (type == CT_Kcm) {
    std::free(m_pbPhotoCoCoData);
    m_pbPhotoCoCoData = copy;
    m_b4PhotoCoCoDataLength = length;
  } else {
    // Other types, such as CT_K, have no buffer to take over the copy, so it must be freed here.
    std::free(copy);
    return DIZ_INVALID_INDEX;
  }
  ctx.Accept();
  return DIZ_SUCCESS;
}

uint32_t Cartridge::GetAlignmentInformation(tagDIZAlignmentFieldType index, uint32_t* value) const {
  uint32_t i = static_cast<uint32_t>(index);
  if (i >= DIZ_ALIGNMENT_VALUE_COUNT) return DIZ_INVALID_INDEX;
  return dizrecords::Get(value, m_ab4AlignmentValues[i]);
}

uint32_t Cartridge::GetInstalledCartridge(tagDIZCartridgeLocationType location, tagDIZCartridgeType* type,
                                          uint32_t* useCartridge) const {
  if (!type || !useCartridge) return DIZ_FAILED;
  if (location == CL_SLOT1) {
    *type = m_eSlot1CartridgeType;
    *useCartridge = m_fSlot1UseCartridge;
  } else if (location == CL_SLOT2) {
    *type = m_eSlot2CartridgeType;
    *useCartridge = m_fSlot2UseCartridge;
  } else {
    // Both outputs keep their former contents in this case.
    return DIZ_INVALID_INDEX;
  }
  return DIZ_SUCCESS;
}

// Hands out the internal buffer, not a copy. The caller must not free it, and it stays valid only
// until data of the same kind are set again or this object is destroyed. With nothing stored the
// answer is a null pointer, length 0 and still DIZ_SUCCESS.
uint32_t Cartridge::GetPrintheadCoCoData(tagDIZCartridgeType type, unsigned char** data, uint32_t* length) const {
  if (!data || !length) return DIZ_FAILED;
  if (type == CT_CMY || type == CT_CMY_PIGMENTED) {
    *data = m_pbColorCoCoData;
    *length = m_b4ColorCoCoDataLength;
  } else if (type == CT_Kcm) {
    *data = m_pbPhotoCoCoData;
    *length = m_b4PhotoCoCoDataLength;
  } else {
    return DIZ_INVALID_INDEX;
  }
  return DIZ_SUCCESS;
}
