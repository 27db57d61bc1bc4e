// The last element of every engine pipeline: hands printer-command bytes to
// the caller's callback, totals the drop counts the command generator
// reports, and keeps the last error item for the engine. The data-recorder
// hooks stay dormant: no recorder is ever attached in this system.
//
// When the engine runs the chain on several threads, the commands reach the
// sink on a thread of the engine's. The callback still runs only on the
// caller's thread, inside an engine call: delivery is deferred, the commands
// are kept in order and the engine hands them over (DeliverPending) after
// each item it pushes. The totals and the error are guarded for both sides.
#pragma once

#include <diz/dizenums.h>
#include <zyta/eobject.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace TORVIK {
class IComponent;
}

class DIZ_EXPORT EProcessedData : public ZYTA::EObject {
 public:
  static const size_t kTextSize = 550;  // name and text buffers (549 + zero)

  EProcessedData();
  ~EProcessedData() override;

  // Sink pad 0, no source pad; clears callback and recording state.
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  int SetSendCommandDetails(DIZSendCommandCallback callback, void* userContext);
  // Copies the totals to `counts`, then resets them; 1.
  int GetDropCounts(tagDropCounts* counts);
  // When an error with a sender name is recorded: writes its number, name
  // and text (sizes capped at 550, always terminated), then forgets it.
  // Otherwise writes nothing. Answers 1.
  int GetErrorDetails(int32_t* status, char* name, size_t nameSize, char* text, size_t textSize);
  // Reset values (both cartridge types 1, all else 0) into `counts`, or into
  // the sink's own totals when given null.
  void InitDropCounts(tagDropCounts* counts);
  void InitErrorDetails();

  // Pages started since the last start-document item, and the printer
  // serial number the first of them carried.
  uint16_t GetPageCount() const { return m_b2PageCount; }
  const char* GetPrinterSerialNumber() const { return m_achPrinterSerialNumber; }

  // A data recorder would be attached here; nothing in this system does.
  void SetDataRecorder(TORVIK::IComponent* recorder) { m_pDataRecorder = recorder; }

  // Deferred, commands are kept (a copy of their bytes) instead of being
  // handed to the callback when they arrive. Switched only while no other
  // thread pushes into the sink. Switching it off drops what is still kept:
  // the engine does so only when it tears a document down, and hands over
  // everything after each item it pushes before that.
  void DeferDelivery(bool defer);
  // Hands the kept commands to the callback in arrival order, one call per
  // command as on arrival, on the calling thread.
  void DeliverPending();

 private:
  void PageStart(ZYTA::QObject* item);
  void AddDropCounts(ZYTA::QObject* item);
  void RecordError(ZYTA::QObject* item);
  void ResetErrorDetails();
  int KeepCommand(const unsigned char* bytes, uint32_t length);

  DIZSendCommandCallback m_pfnSendCommand;
  void* m_pUserContext;
  tagDropCounts m_DropCounts;
  int32_t m_sb4ErrorID;
  char m_achErrorObjectName[kTextSize];
  char m_achErrorString[kTextSize];
  uint16_t m_b2PageCount;
  TORVIK::IComponent* m_pDataRecorder;
  char m_achPrinterSerialNumber[kTextSize];
  uint32_t m_fRecording;

  std::mutex m_Lock;  // the totals, the error and the kept commands
  bool m_fDeferred = false;
  std::vector<unsigned char> m_Kept;        // the kept commands' bytes, one after another
  std::vector<uint32_t> m_KeptLengths;      // and their lengths
  std::vector<unsigned char> m_Delivering;  // what DeliverPending hands over (capacity kept)
  std::vector<uint32_t> m_DeliveringLengths;
};
