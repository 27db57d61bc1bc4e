#include "cvn/workers.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>

namespace cvn {

unsigned AvailableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

namespace {

// A whole number from 1 up, or 0.
unsigned long ParseCount(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != 0) return errno == ERANGE ? kMaxThreads : 0;
  return v;
}

unsigned Capped(unsigned long n) { return n > kMaxThreads ? kMaxThreads : static_cast<unsigned>(n); }

}  // namespace

unsigned ThreadCap(unsigned configured) {
  if (const unsigned long fromEnvironment = ParseCount(std::getenv(kThreadsVariable))) return Capped(fromEnvironment);
  if (configured) return Capped(configured);
  return Capped(AvailableCpus());
}

WorkerPool::WorkerPool(unsigned threads) {
  // A thread that cannot be started leaves the pool smaller (Threads() says
  // how large); the ones started must not be left unjoined.
  try {
    m_Threads.reserve(threads < kMaxThreads ? threads : kMaxThreads);
    for (unsigned i = 1; i < threads && i < kMaxThreads; ++i) m_Threads.emplace_back([this] { Work(); });
  } catch (...) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Stop = true;
  }
  m_Start.notify_all();
  for (std::thread& t : m_Threads) t.join();
}

void WorkerPool::RunIterations(const std::function<void(size_t)>& body, size_t count) {
  // Called and left with m_Lock held; the body runs without it.
  std::unique_lock<std::mutex> lock(m_Lock, std::adopt_lock);
  while (m_Next < count) {
    const size_t i = m_Next++;
    lock.unlock();
    body(i);
    lock.lock();
  }
  lock.release();
}

void WorkerPool::Work() {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    m_Start.wait(lock, [&] { return m_Stop || m_Loop != seen; });
    if (m_Stop) return;
    seen = m_Loop;
    RunIterations(*m_pBody, m_Count);
    if (--m_Busy == 0) m_Done.notify_one();
  }
}

void WorkerPool::ParallelFor(size_t count, const std::function<void(size_t)>& body) {
  if (count == 0) return;
  if (m_Threads.empty() || count == 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::lock_guard<std::mutex> loop(m_LoopLock);
  std::unique_lock<std::mutex> lock(m_Lock);
  m_pBody = &body;
  m_Count = count;
  m_Next = 0;
  // Every thread checks in once per loop, so none can still be reading this
  // loop's body when the next loop starts or the caller returns.
  m_Busy = static_cast<unsigned>(m_Threads.size());
  ++m_Loop;
  m_Start.notify_all();
  RunIterations(body, count);
  m_Done.wait(lock, [&] { return m_Busy == 0; });
  m_pBody = nullptr;
}

}  // namespace cvn
