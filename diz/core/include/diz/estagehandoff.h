// The hand-off between two stages of the element chain when the engine runs
// them on two threads: the element stands in front of a stage's first
// element (the halftoning, the dot management) and pushes what reaches it on
// into that element from a thread of its own.
//
// Raster lines of one type (the "ahead" type: what the stage in front makes)
// go ahead: each is copied into a ring of a few lines and its push answers at
// once, so the stage in front works on the next line while this one goes
// on. Everything else (document, page, size and error items, rasters of any
// other type) keeps its place in the order, and its sender waits for the
// answer from behind, as in a direct push. The stage behind thus sees the
// same items in the same order, with the same bytes, as without the hand-off
// and makes the same output.
//
// A line the stage behind refuses can no longer fail its own push. It fails
// the next line pushed into the hand-off, or else the next page or document
// item (whose answer is then 0 whatever the stage behind said); the sender
// learns of a refusal once. The lines queued behind a refused line are
// dropped, and every line pushed after the refusal is refused at once, until
// the next page or document item, where the stage behind starts afresh.
//
// The sender is one thread at a time (the engine's caller, or the worker of
// a hand-off further up). Stop ends the thread; the engine stops every
// hand-off before it deletes the elements behind them.
#pragma once

#include <diz/dizenums.h>
#include <zyta/eobject.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QRaster;

class DIZ_EXPORT EStageHandOff : public ZYTA::EObject {
 public:
  // Lines of the ring; the stage in front is at most this far ahead.
  static constexpr unsigned kLines = 16;

  // `ahead`: the queue-item type (QT_) of the lines that go ahead.
  explicit EStageHandOff(unsigned short ahead);
  ~EStageHandOff() override;  // stops the thread

  // One sink pad, one source pad, and the thread. 0 when a pad or the
  // thread cannot be made (pushes then pass straight through).
  int Initialize() override;
  int DataArrived(ZYTA::QObject* item, unsigned short sinkPadIndex) override;

  // Ends the thread; lines still queued are dropped. A push after Stop goes
  // straight through on the sender's thread.
  void Stop();

 private:
  struct Line {
    QRaster* raster = nullptr;  // a copy, owned; made from the first line of its class
    std::unique_ptr<unsigned char[]> bytes;  // its buffer
    size_t capacity = 0;
  };

  int PushOn(ZYTA::QObject* item);
  // Copies the line into ring entry `entry`; false when it cannot be copied.
  bool CopyLine(Line& entry, QRaster* line);
  int SendAhead(QRaster* line);
  int SendInOrder(ZYTA::QObject* item);
  void Work();

  const unsigned short m_b2Ahead;
  std::vector<Line> m_Ring;  // kLines entries; [m_Head, m_Head + m_Count) are queued

  std::mutex m_Lock;
  std::condition_variable m_WorkReady;   // the thread waits: lines, an item, or the stop
  std::condition_variable m_SenderGoes;  // the sender waits: room, or its item's answer
  size_t m_Head = 0;
  size_t m_Count = 0;
  ZYTA::QObject* m_pItem = nullptr;  // the item behind the queued lines, its sender waiting
  bool m_fItemPending = false;
  int m_Answer = 0;
  bool m_fAnswered = false;
  bool m_fRefused = false;   // a line was refused since the last page or document item
  bool m_fReported = false;  // and the sender has heard of it
  bool m_fWorkerWaiting = false;
  bool m_fSenderWaiting = false;
  bool m_fStop = false;
  std::thread m_Thread;
};
