// The element after the command generator in tests and tools: keeps a copy
// of every command's bytes (they are only lent for the push) and of every
// other item's type and error fields.
#pragma once

#include <diz/qprintcommand.h>
#include <diz/qtypes.h>
#include <zyta/eobject.h>
#include <zyta/pad.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace pcgstub {

class Capture : public ZYTA::EObject {
 public:
  struct Item {
    unsigned short type = 0;
    std::vector<unsigned char> bytes;  // a command's bytes
    int32_t errorId = 0;               // an error item's fields
    std::string errorObject, errorText;
  };

  int Initialize() override {
    if (GetSinkPadCount() == 0) {
      ZYTA::SINKPAD* pad = new (std::nothrow) ZYTA::SINKPAD(this, 0);
      if (!pad || !AddSinkPad(pad)) {
        delete pad;
        return 0;
      }
    }
    return 1;
  }

  int DataArrived(ZYTA::QObject* item, unsigned short) override {
    items.emplace_back();
    Item& kept = items.back();
    kept.type = item->GetType();
    if (kept.type == QT_PRINT_COMMAND) {
      const QPrintCommand* command = static_cast<QPrintCommand*>(item);
      if (command->m_pbCommand)
        kept.bytes.assign(command->m_pbCommand, command->m_pbCommand + command->m_b4CommandByteLength);
      return commandAnswer;
    }
    if (kept.type == QT_ERROR) {
      char text[256];
      item->m_Properties.GetProperty("ErrorID", &kept.errorId, 0, "Standard");
      item->m_Properties.GetProperty("EObjectName", text, sizeof text, "", "Standard");
      kept.errorObject = text;
      item->m_Properties.GetProperty("ErrorString", text, sizeof text, "", "Standard");
      kept.errorText = text;
    }
    return answer;
  }

  // The commands' bytes in order.
  std::vector<std::vector<unsigned char>> Commands() const {
    std::vector<std::vector<unsigned char>> out;
    for (const Item& i : items)
      if (i.type == QT_PRINT_COMMAND) out.push_back(i.bytes);
    return out;
  }
  std::vector<unsigned short> Types() const {
    std::vector<unsigned short> out;
    for (const Item& i : items) out.push_back(i.type);
    return out;
  }
  void Clear() { items.clear(); }

  std::vector<Item> items;
  int commandAnswer = 1;  // what a command's push answers
  int answer = 1;         // what every other item's push answers
};

// Joins source pad 0 of `from` to sink pad 0 of `to`; false when a pad is
// missing.
inline bool ConnectPads(ZYTA::EObject* from, ZYTA::EObject* to) {
  ZYTA::SOURCEPAD* out = from ? from->GetSourcePad(0) : nullptr;
  ZYTA::SINKPAD* in = to ? to->GetSinkPad(0) : nullptr;
  if (!out || !in) return false;
  out->SetPeer(in);
  return true;
}

}  // namespace pcgstub
