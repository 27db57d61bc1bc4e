// A queue object with members and a byte block, serialised the way engine
// queue types do it. Header-only, so tests and test plug-ins share it.
#pragma once

#include <zyta/qobject.h>
#include <zyta/sobject.h>

#include <vector>

class QProbe : public ZYTA::QObject {
 public:
  QProbe() {
    m_Properties.SetProperty("QObjectType", "QProbe", "Standard");
    SetType(77);
  }
  int Serialize(ZYTA::SWrite* w) override {
    ZYTA::QObject::Serialize(w);
    w->WriteText("Member Variables\n");
    w->Serialize("m_sb4Left", m_sb4Left);
    w->Serialize("m_b2Width", m_b2Width);
    w->Serialize("m_b4Size", static_cast<uint32_t>(m_data.size()));
    w->SerializeBlock("m_pbData", m_data.data(), static_cast<ZYTA::Byte4Type>(m_data.size()));
    return 1;
  }
  int Deserialize(ZYTA::SRead* r) override {
    ZYTA::QObject::Deserialize(r);
    r->ReadLine();  // "Member Variables"
    uint32_t size = 0;
    if (!r->Deserialize("m_sb4Left", &m_sb4Left) || !r->Deserialize(&m_b2Width) || !r->Deserialize(&size))
      return 0;
    if (size > (1u << 20)) return 0;  // sizes come from the file: bound them
    m_data.assign(size, 0);
    return r->DeserializeBlock(m_data.data(), size);
  }
  int32_t m_sb4Left = 0;
  uint16_t m_b2Width = 0;
  std::vector<unsigned char> m_data;
};
