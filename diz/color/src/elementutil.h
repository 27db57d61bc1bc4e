// Small helpers the colour elements share.
#pragma once

#include <diz/qerror.h>
#include <zyta/eobject.h>
#include <zyta/pad.h>
#include <zyta/properties.h>
#include <zyta/qobject.h>

#include <cstdint>
#include <new>
#include <string>

namespace dizcolor {

inline uint32_t U32(ZYTA::PROPERTIES* p, const char* key) {
  uint32_t v = 0;
  p->GetProperty(key, &v, 0u, "Standard");
  return v;
}
inline int32_t S32(ZYTA::PROPERTIES* p, const char* key) {
  int32_t v = 0;
  p->GetProperty(key, &v, 0, "Standard");
  return v;
}
inline uint16_t U16(ZYTA::PROPERTIES* p, const char* key) {
  uint16_t v = 0;
  p->GetProperty(key, &v, static_cast<uint16_t>(0), "Standard");
  return v;
}
// The whole value of a text property, however long (empty when absent).
inline std::string Text(ZYTA::PROPERTIES* p, const char* key) {
  ZYTA::Byte4Type length = 0;
  if (!p->GetPropertyLength(key, &length, "Standard")) return std::string();
  if (length >= 0xFFFF) return std::string();  // longer than any getter can hand out
  std::string value(length + 1, '\0');
  p->GetProperty(key, &value[0], static_cast<unsigned short>(length + 1), "", "Standard");
  value.resize(length);
  return value;
}

// Fills the error item and pushes it downstream; the caller answers 0.
inline void PushError(ZYTA::EObject* element, QError& error, int32_t id, const char* text) {
  error.m_Properties.SetProperty("ErrorID", id, "Standard");
  error.m_Properties.SetProperty("ErrorString", text, "Standard");
  element->PushToSourcePad(&error, 0);
}

// One source pad, then sink pad 0; 0 when either cannot be made or added.
inline int AddSourceAndSinkPad(ZYTA::EObject* element) {
  ZYTA::SOURCEPAD* source = new (std::nothrow) ZYTA::SOURCEPAD(element);
  if (!source || !element->AddSourcePad(source)) {
    delete source;
    return 0;
  }
  ZYTA::SINKPAD* sink = new (std::nothrow) ZYTA::SINKPAD(element, 0);
  if (!sink || !element->AddSinkPad(sink)) {
    delete sink;
    return 0;
  }
  return 1;
}

}  // namespace dizcolor
