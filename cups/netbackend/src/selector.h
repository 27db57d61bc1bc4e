// Waiting on lists of descriptors within one time budget: Wait(seconds,
// microseconds) sets the budget, and every later Wait() spends what is left
// of it, so a whole discovery shares one budget however many answers come.
#pragma once

#include <poll.h>

#include <vector>

class Selector {
 public:
  // Negative descriptors are ignored; a descriptor may be listed twice.
  void AddRead(int fd);
  void AddWrite(int fd);
  void AddReadWrite(int fd);
  // Removes the first occurrence from each list.
  void Remove(int fd);

  int Wait(long seconds, long microseconds);
  // Waits until a listed descriptor is ready or the budget is spent; the
  // number of ready (descriptor, direction) pairs, 0 on time-out or with
  // nothing listed, -1 on failure. A signal does not end the wait.
  int Wait();
  bool IsTimedOut() const { return mBudgetUs <= 0; }
  // Readiness as the last wait left it.
  bool IsReadReady(int fd) const;
  bool IsWriteReady(int fd) const;

 private:
  bool ready(int fd, short asked, short events) const;

  std::vector<int> mRead;
  std::vector<int> mWrite;
  long long mBudgetUs = 0;
  std::vector<pollfd> mLast;
};
