// Turns a swath record into the reused QSwath item and pushes it through the
// swath builder's source pad. The swath bytes are lent for the push.
#pragma once

#include <diz/printercommand.h>

namespace ZYTA {
class SOURCEPAD;
}
class QSwath;

class DIZ_EXPORT SendSwath {
 public:
  SendSwath() = default;
  virtual ~SendSwath();  // deletes the QSwath
  SendSwath(const SendSwath&) = delete;
  SendSwath& operator=(const SendSwath&) = delete;

  // Keeps the pad (not owned) and creates the QSwath; 1 when it exists.
  int Initialize(ZYTA::SOURCEPAD* pad);
  // Copies every field into the QSwath and pushes it; the push's answer, 0
  // without a pad, an item or a peer.
  int SendSwathData(PrinterCommand::tagPrinterCmdSwathInfo* info);
  // The item as last filled (for those who look at what was sent).
  QSwath* GetSwathItem() const { return m_pSwath; }
  // Fills `item` from `info`, member for member, and back (the reserved
  // field comes back 0).
  static void CopyToItem(const PrinterCommand::tagPrinterCmdSwathInfo& info, QSwath* item);
  static void CopyFromItem(const QSwath& item, PrinterCommand::tagPrinterCmdSwathInfo* info);

 private:
  ZYTA::SOURCEPAD* m_pPad = nullptr;  // not owned
  QSwath* m_pSwath = nullptr;         // owned
};
