/*
 * Takes print commands off its sink pad and hands them to the caller's callback. DataArrived sorts
 * items by type: a command goes straight to the callback or, while delivery is deferred, into a
 * buffer that DeliverPending empties later in arrival order. Drop counts and errors come in on the
 * same pad and are held until GetDropCounts and GetErrorDetails fetch and clear them. The handlers
 * and fetches share m_Lock, but the callback runs without it. SetSendCommandDetails has to follow
 * Initialize, which clears the callback.
 */
#include <diz/eprocesseddata.h>
#include <diz/qobjects.h>

#include <zyta/pad.h>
#include <zyta/properties.h>
#include <zyta/qobject.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Copies at most size - 1 characters and a zero (nothing for size 0).
void CopyTerminated(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  // One place is kept for the zero: a 10-character text with size 8 is cut to 7 characters, and
  // out[7] ends it.
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

EProcessedData::EProcessedData()
    : m_pfnSendCommand(nullptr),
      m_pUserContext(nullptr),
      m_sb4ErrorID(1),
      m_b2PageCount(0),
      m_pDataRecorder(nullptr),
      m_fRecording(0) {
  m_Properties.SetProperty("EObjectType", "EProcessedData", "Standard");
  InitDropCounts(nullptr);
  InitErrorDetails();
  m_achPrinterSerialNumber[0] = '\0';
}

EProcessedData::~EProcessedData() {
  m_pfnSendCommand = nullptr;
  m_pUserContext = nullptr;
}

int EProcessedData::Initialize() {
  EObject::Initialize();
  if (GetSinkPadCount() == 0) {
    ZYTA::SINKPAD* pad = new (std::nothrow) ZYTA::SINKPAD(this, 0);
    if (!pad || !AddSinkPad(pad)) {
      // A pad that could not be added still belongs to this method; after a failed allocation the
      // delete does nothing.
      delete pad;
      return 0;
    }
  }
  m_pfnSendCommand = nullptr;
  m_pUserContext = nullptr;
  m_fRecording = 0;
  InitDropCounts(nullptr);
  InitErrorDetails();
  return 1;
}

int EProcessedData::SetSendCommandDetails(DIZSendCommandCallback callback, void* userContext) {
  m_pfnSendCommand = callback;
  m_pUserContext = userContext;
  return 1;
}

// Takes no lock, because GetDropCounts calls it with m_Lock already held. Null selects the
// object's own counts.
void EProcessedData::InitDropCounts(tagDropCounts* counts) {
  tagDropCounts& c = counts ? *counts : m_DropCounts;
  std::memset(&c, 0, sizeof c);
  c.b4Slot1CartridgeType = 1;
  c.b4Slot2CartridgeType = 1;
}

void EProcessedData::InitErrorDetails() {
  std::lock_guard<std::mutex> guard(m_Lock);
  ResetErrorDetails();
}

// For callers that already hold m_Lock: a std::mutex must not be locked twice by one thread, so
// GetErrorDetails cannot use InitErrorDetails.
void EProcessedData::ResetErrorDetails() {
  m_sb4ErrorID = 1;
  m_achErrorObjectName[0] = '\0';
  m_achErrorString[0] = '\0';
}

int EProcessedData::GetDropCounts(tagDropCounts* counts) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (counts) *counts = m_DropCounts;
  // Copy and reset share one lock, so a count added meanwhile lands in exactly one fetch. The
  // reset happens even when counts is null.
  InitDropCounts(nullptr);
  return 1;
}

int EProcessedData::GetErrorDetails(int32_t* status, char* name, size_t nameSize, char* text, size_t textSize) {
  std::lock_guard<std::mutex> guard(m_Lock);
  // An empty object name means that no error is held: the answer is still 1 and the outputs stay
  // untouched.
  if (m_achErrorObjectName[0] == '\0') return 1;
  if (status) *status = m_sb4ErrorID;
  CopyTerminated(name, nameSize < kTextSize ? nameSize : kTextSize, m_achErrorObjectName);
  CopyTerminated(text, textSize < kTextSize ? textSize : kTextSize, m_achErrorString);
  ResetErrorDetails();
  return 1;
}

void EProcessedData::DeferDelivery(bool defer) {
  m_fDeferred = defer;
  // Turning deferral off discards the commands still kept, so DeliverPending has to run first if
  // they are to reach the callback.
  if (defer) return;
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Kept.clear();
  m_KeptLengths.clear();
}

int EProcessedData::KeepCommand(const unsigned char* bytes, uint32_t length) {
  std::lock_guard<std::mutex> guard(m_Lock);
  const size_t before = m_Kept.size();
  // Bytes and length must go in together, or the offsets in DeliverPending would shift. With 10
  // bytes kept, a 4-byte command whose length cannot be stored is cut off again, back to 10.
  try {
    m_Kept.insert(m_Kept.end(), bytes, bytes + length);
    m_KeptLengths.push_back(length);
  } catch (const std::bad_alloc&) {
    m_Kept.resize(before);  // refused whole: the command generator fails the item
    return 0;
  }
  return 1;
}

void EProcessedData::DeliverPending() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_KeptLengths.empty()) return;
    // The swap lets the lock go before the callbacks run, so KeepCommand can add commands
    // meanwhile. The delivering pair is then used without a lock, so one thread at a time may
    // deliver.
    m_Delivering.swap(m_Kept);
    m_DeliveringLengths.swap(m_KeptLengths);
  }
  size_t at = 0;
  for (const uint32_t length : m_DeliveringLengths) {
    // Lengths 3 and 5 give calls at offsets 0 and 3. With no callback set, the commands are passed
    // over and dropped.
    if (m_pfnSendCommand) m_pfnSendCommand(m_pUserContext, m_Delivering.data() + at, length);
    at += length;
  }
  m_Delivering.clear();
  m_DeliveringLengths.clear();
}

int EProcessedData::DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) {
  // Null items, other pads and types above QT_ERROR are ignored but answered with 1, so they do
  // not count as refused.
  if (sinkPadIndex != 0 || !item || item->GetType() > QT_ERROR) return 1;
  switch (item->GetType()) {
    case QT_START_DOC:
      m_b2PageCount = 0;
      return 1;
    case QT_START_PAGE:
      PageStart(item);
      return 1;
    case QT_PRINT_COMMAND: {
      QPrintCommand* command = static_cast<QPrintCommand*>(item);
      // An empty command with a buffer is passed on as it is; a command
      // without a buffer or without a receiver is refused.
      if (!m_pfnSendCommand || !command->m_pbCommand) return 0;
      if (m_fDeferred) return KeepCommand(command->m_pbCommand, command->m_b4CommandByteLength);
      m_pfnSendCommand(m_pUserContext, command->m_pbCommand, command->m_b4CommandByteLength);
      return 1;
    }
    case QT_DROP_COUNTS:
      AddDropCounts(item);
      return 1;
    case QT_ERROR:
      RecordError(item);
      return 1;
    default:  // end of page and document, rasters and swaths
      return 1;
  }
}

void EProcessedData::PageStart(ZYTA::QObject* item) {
  if (m_b2PageCount == 0) {
    item->m_Properties.GetProperty("PrinterSerialNumber", m_achPrinterSerialNumber,
                                   static_cast<unsigned short>(sizeof m_achPrinterSerialNumber), "", "Standard");
    // A recorder would start recording here; none is ever attached, so the
    // recording flag stays 0.
  }
  ++m_b2PageCount;
}

void EProcessedData::AddDropCounts(ZYTA::QObject* item) {
  std::lock_guard<std::mutex> guard(m_Lock);
  ZYTA::PROPERTIES& p = item->m_Properties;
  for (int slot = 1; slot <= 2; ++slot) {
    std::string prefix = "Slot" + std::to_string(slot);
    uint32_t type = 0, order = 0;
    p.GetProperty((prefix + "CartridgeType").c_str(), &type, 0u, "Standard");
    p.GetProperty((prefix + "ColorOrderDescriptor").c_str(), &order, 0u, "Standard");
    uint32_t* counts = slot == 1 ? m_DropCounts.ab4Slot1DropCount : m_DropCounts.ab4Slot2DropCount;
    if (slot == 1) {
      // Type and color order are replaced by the newest item, while the drop counts below add up
      // until they are fetched.
      m_DropCounts.b4Slot1CartridgeType = type;
      m_DropCounts.b4Slot1ColorOrderDescriptor = order;
    } else {
      m_DropCounts.b4Slot2CartridgeType = type;
      m_DropCounts.b4Slot2ColorOrderDescriptor = order;
    }
    for (int i = 0; i < 6; ++i) {
      uint32_t value = 0;
      // Names count from 1 and the array from 0: Slot2DropCount3 is added to ab4Slot2DropCount[2].
      p.GetProperty((prefix + "DropCount" + std::to_string(i + 1)).c_str(), &value, 0u, "Standard");
      counts[i] += value;  // wraps like the printer's own counters
    }
  }
}

// Holds one error at a time: a newer one overwrites an error not yet fetched.
void EProcessedData::RecordError(ZYTA::QObject* item) {
  std::lock_guard<std::mutex> guard(m_Lock);
  ZYTA::PROPERTIES& p = item->m_Properties;
  int32_t id = 0;
  p.GetProperty("ErrorID", &id, 0, "Standard");
  m_sb4ErrorID = id;
  p.GetProperty("EObjectName", m_achErrorObjectName, static_cast<unsigned short>(kTextSize), "", "Standard");
  p.GetProperty("ErrorString", m_achErrorString, static_cast<unsigned short>(kTextSize), "", "Standard");
}
