/*
 * Gives pipeline elements their owned pad arrays, debug level, messages and the push from one
 * element to the next. A push is a direct call: PushToSourcePad() picks the pad, Push() follows
 * its peer to the owning element and calls DataArrived() there, and the answer returns along the
 * same path. The item therefore has to live only until the push returns.
 */
#include "zyta/eobject.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "zyta/framework.h"
#include "zyta/fwstdcstring.h"

namespace ZYTA {

namespace {

const unsigned short kPadGrowStep = 16;
// Upper limit of a pad array, 65520, chosen so that count and capacity both fit their unsigned
// short fields.
const unsigned short kMostPads = 0xFFF0;

// Appends to an owned pad array; 0 with everything unchanged when the array
// cannot grow. The array doubles (16 pads at first) so that an element asked
// for tens of thousands of pads by a pipe file's property is not copied
// thousands of times over while it is built.
template <typename Pad>
int AppendPad(Pad**& pads, unsigned short& count, unsigned short& capacity, Pad* pad) {
  if (!pad) return 0;
  if (count == capacity) {
    if (capacity >= kMostPads) return 0;
    // Computed as unsigned because doubling 32768 does not fit 16 bits. Capacities run 16, 32, 64
    // and so on to 32768; the next step, 65536, is cut to 65520.
    unsigned grown = capacity < kPadGrowStep ? kPadGrowStep : 2u * capacity;
    if (grown > kMostPads) grown = kMostPads;
    if (!fwrealloc(pads, capacity * sizeof(Pad*), grown * sizeof(Pad*))) return 0;
    capacity = static_cast<unsigned short>(grown);
  }
  pads[count++] = pad;
  return 1;
}

}  // namespace

// Pushes nest one call per element; a pipe file that wires an output back
// into its own chain would recurse until the stack overflows.
static thread_local unsigned tPushDepth = 0;

int SOURCEPAD::Push(QObject* item) {
  if (!m_pPeer) {
    if (m_pOwner) m_pOwner->ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
    return 0;
  }
  EObject* receiver = m_pPeer->GetOwner();
  if (!receiver) return 0;
  // The counter covers the pushes open on this thread across all elements, so pipelines on other
  // threads do not use up this limit.
  if (tPushDepth >= kMaxPushDepth) {
    if (m_pOwner) m_pOwner->ErrorMessage("SourcePad: Pushes nested too deep (loop in the pipeline?)\n");
    return 0;
  }
  ++tPushDepth;
  int rv = receiver->DataArrived(item, m_pPeer->GetIndex());
  --tPushDepth;
  return rv;
}

EObject::EObject()
    : m_pFramework(nullptr),
      m_sb4DebugLevel(0),
      m_b2SinkPadCapacity(0),
      m_b2SinkPadCount(0),
      m_ppSinkPads(nullptr),
      m_b2SourcePadCapacity(0),
      m_b2SourcePadCount(0),
      m_ppSourcePads(nullptr) {}

EObject::~EObject() {
  for (unsigned i = 0; i < m_b2SinkPadCount; ++i) delete m_ppSinkPads[i];
  for (unsigned i = 0; i < m_b2SourcePadCount; ++i) delete m_ppSourcePads[i];
  std::free(m_ppSinkPads);
  std::free(m_ppSourcePads);
}

// The element's own "Debug" property goes first; the framework's is asked only when that lookup
// answers 0.
int EObject::Initialize() {
  int32_t level = 0;
  if (!m_Properties.GetProperty("Debug", &level, 0, "Standard")) {
    level = 0;
    if (m_pFramework) m_pFramework->m_Properties.GetProperty("Debug", &level, 0, "Standard");
  }
  m_sb4DebugLevel = level;
  return 1;
}

int EObject::Run() {
  char type[64];
  m_Properties.GetProperty("EObjectType", type, sizeof type, "", "Standard");
  std::fprintf(stderr, "EObject::Run: Should not be called: %s.\n", type);
  return 0;
}

unsigned short EObject::GetSinkPadCount() { return m_b2SinkPadCount; }

SINKPAD* EObject::GetSinkPad(unsigned short index) {
  return index < m_b2SinkPadCount ? m_ppSinkPads[index] : nullptr;
}

unsigned short EObject::GetSourcePadCount() { return m_b2SourcePadCount; }

SOURCEPAD* EObject::GetSourcePad(unsigned short index) {
  return index < m_b2SourcePadCount ? m_ppSourcePads[index] : nullptr;
}

// On success the element owns the pad and its destructor deletes it; on 0 the pad is still the
// caller's.
int EObject::AddSinkPad(SINKPAD* pad) { return AppendPad(m_ppSinkPads, m_b2SinkPadCount, m_b2SinkPadCapacity, pad); }

int EObject::AddSourcePad(SOURCEPAD* pad) {
  return AppendPad(m_ppSourcePads, m_b2SourcePadCount, m_b2SourcePadCapacity, pad);
}

// Push() hands this index to DataArrived(), while GetSinkPad() finds pads by the order they were
// added. The two agree only when pads are added in index order.
SINKPAD* EObject::AddNewSinkPad(unsigned short index) {
  SINKPAD* pad = new (std::nothrow) SINKPAD(this, index);
  if (pad && AddSinkPad(pad)) return pad;
  delete pad;
  return nullptr;
}

SOURCEPAD* EObject::AddNewSourcePad() {
  SOURCEPAD* pad = new (std::nothrow) SOURCEPAD(this);
  if (pad && AddSourcePad(pad)) return pad;
  delete pad;
  return nullptr;
}

// At debug level 1 a message of level 1 is passed on and one of level 2 is dropped.
int EObject::Message(int level, const char* format, ...) {
  if (level > m_sb4DebugLevel || !m_pFramework) return 0;
  va_list args;
  va_start(args, format);
  int n = m_pFramework->Message(this, level, format, args);
  va_end(args);
  return n;
}

// Errors ignore the debug level, but like messages they need a framework to carry them.
int EObject::ErrorMessage(const char* format, ...) {
  if (!m_pFramework) return 0;
  va_list args;
  va_start(args, format);
  int n = m_pFramework->ErrorMessage(this, format, args);
  va_end(args);
  return n;
}

// A missing pad answers 0, which the caller cannot tell from a push that the receiver refused.
int EObject::PushToSourcePad(QObject* item, unsigned short index) {
  SOURCEPAD* pad = GetSourcePad(index);
  return pad ? pad->Push(item) : 0;
}

}  // namespace ZYTA
