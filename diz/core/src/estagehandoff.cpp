/*
 * Lets the sender go on while the stage behind works on another thread. Lines of the type
 * m_b2Ahead are copied into a ring and answered at once; other items wait until the thread has
 * pushed them on, after the lines queued before them, and bring back the real answer. A refused
 * line is therefore reported late, by a later line or by the next page or document boundary.
 * m_Lock guards the counters and flags, and the single item slot allows one sender at a time.
 */
#include <diz/estagehandoff.h>

#include <diz/qraster.h>
#include <diz/qtypes.h>
#include <zyta/pad.h>

#include <cstring>
#include <new>
#include <system_error>
#include <typeinfo>

namespace {

const char kStandard[] = "Standard";

// The thread is woken once this many lines wait (or an item does), and a
// sender waiting for room goes on once the ring is down to half: each side
// then runs several lines per wake-up instead of one.
constexpr size_t kWakeLines = 4;
constexpr size_t kRoomLines = EStageHandOff::kLines / 2;

// Items after which the stage behind starts afresh.
bool StartsAfresh(const ZYTA::QObject* item) {
  if (!item) return false;
  const unsigned short type = item->GetType();
  return type == QT_START_DOC || type == QT_START_PAGE || type == QT_END_PAGE || type == QT_END_DOC;
}

}  // namespace

EStageHandOff::EStageHandOff(unsigned short ahead) : m_b2Ahead(ahead), m_Ring(kLines) {
  m_Properties.SetProperty("EObjectType", "EStageHandOff", kStandard);
  m_Properties.SetProperty("Name", "EStageHandOff", kStandard);
}

EStageHandOff::~EStageHandOff() {
  // The thread must have ended before the rasters are deleted, since it may still be pushing one
  // of them.
  Stop();
  for (Line& entry : m_Ring) delete entry.raster;
}

int EStageHandOff::Initialize() {
  EObject::Initialize();
  if (GetSinkPadCount() == 0 && !AddNewSinkPad(0)) return 0;
  if (GetSourcePadCount() == 0 && !AddNewSourcePad()) return 0;
  // A second call starts no second thread. After Stop the flag stays set, so none is started again
  // and DataArrived pushes items on directly.
  if (m_Thread.joinable() || m_fStop) return 1;
  try {
    m_Thread = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

void EStageHandOff::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Set under the lock so that a waiter cannot miss it between testing its condition and falling
    // asleep. The lock is released before the join because the thread needs it to leave. Lines
    // still queued are dropped.
    m_fStop = true;
  }
  m_WorkReady.notify_all();
  m_SenderGoes.notify_all();
  if (m_Thread.joinable()) m_Thread.join();
  m_Count = 0;
}

int EStageHandOff::PushOn(ZYTA::QObject* item) { return PushToSourcePad(item, 0); }

int EStageHandOff::DataArrived(ZYTA::QObject* item, unsigned short) {
  if (!m_Thread.joinable()) return PushOn(item);
  if (item && item->GetType() == m_b2Ahead && !item->GetEOF()) return SendAhead(static_cast<QRaster*>(item));
  return SendInOrder(item);
}

bool EStageHandOff::CopyLine(Line& entry, QRaster* line) {
  if (!entry.raster || typeid(*entry.raster) != typeid(*line)) {
    delete entry.raster;
    entry.raster = dynamic_cast<QRaster*>(line->Duplicate());
    if (!entry.raster) return false;
  }
  const size_t size = line->m_pbRasterData ? line->m_b4BytesPerRaster : 0;
  if (entry.capacity < size) {
    entry.bytes.reset(new (std::nothrow) unsigned char[size]);
    entry.capacity = entry.bytes ? size : 0;
    if (!entry.bytes) return false;
  }
  if (size) std::memcpy(entry.bytes.get(), line->m_pbRasterData, size);
  entry.raster->CopyFields(*line);
  // Has to come after CopyFields: the copy must point at the entry's own bytes, which outlive the
  // sender's buffer, and must not own them.
  entry.raster->m_fOwnsData = 0;
  entry.raster->m_pbRasterData = line->m_pbRasterData ? entry.bytes.get() : nullptr;
  return true;
}

int EStageHandOff::SendAhead(QRaster* line) {
  size_t slot;
  {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_fRefused && m_Count == kLines) {
      m_fSenderWaiting = true;
      m_SenderGoes.wait(lock, [&] { return m_fStop || m_fRefused || m_Count <= kRoomLines; });
      m_fSenderWaiting = false;
    }
    if (m_fStop) return 0;
    if (m_fRefused) {
      m_fReported = true;
      return 0;
    }
    // Stays valid without the lock: when the thread removes a line, the head goes up by one and
    // the count down by one, so the sum is unchanged. With the head on the last entry and two
    // lines queued, the slot is 1.
    slot = (m_Head + m_Count) % kLines;
  }
  // The thread reads only queued entries, and this one is not yet queued.
  if (!CopyLine(m_Ring[slot], line)) return SendInOrder(line);
  std::lock_guard<std::mutex> guard(m_Lock);
  ++m_Count;
  // Up to three lines can rest in the ring while the thread sleeps; a fourth line or any item sent
  // in order gets them moving.
  if (m_fWorkerWaiting && m_Count >= kWakeLines) m_WorkReady.notify_one();
  return 1;
}

int EStageHandOff::SendInOrder(ZYTA::QObject* item) {
  std::unique_lock<std::mutex> lock(m_Lock);
  if (m_fStop) return 0;
  m_pItem = item;
  m_fItemPending = true;
  m_fAnswered = false;
  if (m_fWorkerWaiting) m_WorkReady.notify_one();
  m_SenderGoes.wait(lock, [&] { return m_fAnswered || m_fStop; });
  if (!m_fAnswered) return 0;
  int answer = m_Answer;
  if (StartsAfresh(item)) {
    // If the last line of a page is refused and no line follows to report it, the end-of-page item
    // answers 0 even when it was itself taken. The flags are then cleared for the next page.
    if (m_fRefused && !m_fReported) answer = 0;
    m_fRefused = false;
    m_fReported = false;
  }
  return answer;
}

void EStageHandOff::Work() {
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    if (!m_fStop && m_Count == 0 && !m_fItemPending) {
      m_fWorkerWaiting = true;
      m_WorkReady.wait(lock, [&] { return m_fStop || m_Count > 0 || m_fItemPending; });
      m_fWorkerWaiting = false;
    }
    if (m_fStop) return;
    if (m_Count > 0) {
      QRaster* line = m_Ring[m_Head].raster;
      // After a refusal the lines still queued are removed without being pushed on, until a
      // boundary item clears the flag.
      const bool drop = m_fRefused;
      lock.unlock();
      const int taken = drop || PushOn(line);
      lock.lock();
      if (!taken) {
        m_fRefused = true;
        m_fReported = false;
      }
      // The entry is released only after the push; moving the head earlier would let the sender
      // overwrite a line in use.
      m_Head = (m_Head + 1) % kLines;
      --m_Count;
      if (m_fSenderWaiting && (m_Count <= kRoomLines || m_fRefused)) m_SenderGoes.notify_one();
      continue;
    }
    // The item comes after every line queued before it.
    ZYTA::QObject* item = m_pItem;
    lock.unlock();
    const int answer = PushOn(item);
    lock.lock();
    m_Answer = answer;
    m_pItem = nullptr;
    m_fItemPending = false;
    m_fAnswered = true;
    m_SenderGoes.notify_one();
  }
}
