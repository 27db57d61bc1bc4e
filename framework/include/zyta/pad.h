// Pads join elements: an output pad (SOURCEPAD) points at the input pad
// (SINKPAD) of the next element, whose owner receives pushed objects through
// DataArrived(object, sink pad index).
#pragma once

#include "zyta/types.h"

namespace ZYTA {

class PAD {
 public:
  explicit PAD(EObject* owner = nullptr) : m_pOwner(owner) {}
  virtual ~PAD() {}
  EObject* GetOwner() const { return m_pOwner; }
  void SetOwner(EObject* owner) { m_pOwner = owner; }

 protected:
  EObject* m_pOwner;  // not owned
};

class SINKPAD : public PAD {
 public:
  SINKPAD(EObject* owner = nullptr, unsigned short index = 0) : PAD(owner), m_b2Index(index) {}
  unsigned short GetIndex() const { return m_b2Index; }
  void SetIndex(unsigned short index) { m_b2Index = index; }

 protected:
  unsigned short m_b2Index;  // second argument of the owner's DataArrived
};

class SOURCEPAD : public PAD {
 public:
  explicit SOURCEPAD(EObject* owner = nullptr) : PAD(owner), m_pPeer(nullptr) {}
  SINKPAD* GetPeer() const { return m_pPeer; }
  void SetPeer(SINKPAD* peer) { m_pPeer = peer; }

  // Pushes through this many pads may be nested on one thread; deeper means
  // the chain loops back into itself.
  static constexpr unsigned kMaxPushDepth = 256;

  // Hands `item` to the peer's owner and answers its DataArrived answer.
  // Unconnected: "SourcePad: No sink pad (broken pipe)" through the owner's
  // ErrorMessage and 0. A peer without owner, or pushes nested deeper than
  // kMaxPushDepth: 0.
  int Push(QObject* item);

 protected:
  SINKPAD* m_pPeer;  // not owned, null until connected
};

}  // namespace ZYTA
