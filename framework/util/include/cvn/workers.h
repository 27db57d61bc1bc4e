// Threads for work that does not depend on each other: how many threads the
// print path may use (`ThreadCap`), and a pool that runs the iterations of a
// loop over independent items, such as the planes of a halftone kernel that
// does not couple them, side by side (`WorkerPool::ParallelFor`).
//
// The cap is the one setting for every threaded part: the environment
// variable "CVN_THREADS" when it holds a number, else what the caller's
// configuration says (the engines' "Threads" key), else the CPUs the process
// may run on. 1 means everything runs on the calling thread, in order,
// exactly as a build without threads would; a one-core machine gets 1.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cvn {

constexpr char kThreadsVariable[] = "CVN_THREADS";
// Larger requests are cut to this.
constexpr unsigned kMaxThreads = 64;

// CPUs this process may run on (its affinity mask), at least 1.
unsigned AvailableCpus();

// The thread cap: CVN_THREADS when it is a whole number from 1 up, else
// `configured` when nonzero, else AvailableCpus(); cut to kMaxThreads. A
// value that is not a number (or 0) counts as unset.
unsigned ThreadCap(unsigned configured = 0);

class WorkerPool {
 public:
  // `threads` counts the caller, which takes part in every loop: a pool of
  // 1 (or 0) starts no thread and runs each loop on the caller, in order.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // waits for its threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(m_Threads.size()) + 1; }

  // Runs body(i) once for every i in [0, count) and returns when all have
  // run. The iterations run side by side in no fixed order, so they must not
  // depend on each other; what they write is visible to the caller on
  // return. One loop at a time: a second caller waits for the first, and a
  // body must not start a loop on its own pool. Bodies must not throw.
  void ParallelFor(size_t count, const std::function<void(size_t)>& body);

 private:
  void Work();
  // Takes iterations of the current loop until none is left.
  void RunIterations(const std::function<void(size_t)>& body, size_t count);

  std::vector<std::thread> m_Threads;
  std::mutex m_LoopLock;  // one loop at a time
  std::mutex m_Lock;
  std::condition_variable m_Start;
  std::condition_variable m_Done;
  const std::function<void(size_t)>* m_pBody = nullptr;
  size_t m_Count = 0;
  size_t m_Next = 0;       // the next iteration to hand out
  unsigned long m_Loop = 0;  // loops started, so a thread joins each once
  unsigned m_Busy = 0;     // threads still in the current loop
  bool m_Stop = false;
};

}  // namespace cvn
