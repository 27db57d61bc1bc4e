/*
 * Waits with ppoll on two descriptor lists and charges the time spent to a shared budget. Each
 * wait rebuilds mLast from the lists, and the readiness queries read only that snapshot, so
 * changes to the lists show only after the next wait.
 */
#include "selector.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

namespace {

// Monotonic, so a change of the system clock cannot stretch or shrink the budget.
long long nowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

void removeFirst(std::vector<int>& list, int fd) {
  const auto at = std::find(list.begin(), list.end(), fd);
  if (at != list.end()) list.erase(at);
}

// Readable in the sense of select(): data, end of stream or an error.
constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
constexpr short kWritable = POLLOUT | POLLERR;

}  // namespace

void Selector::AddRead(int fd) {
  if (fd >= 0) mRead.push_back(fd);
}

void Selector::AddWrite(int fd) {
  if (fd >= 0) mWrite.push_back(fd);
}

void Selector::AddReadWrite(int fd) {
  AddRead(fd);
  AddWrite(fd);
}

void Selector::Remove(int fd) {
  removeFirst(mRead, fd);
  removeFirst(mWrite, fd);
}

int Selector::Wait(long seconds, long microseconds) {
  mBudgetUs = std::max(0LL, static_cast<long long>(seconds) * 1000000LL + microseconds);
  return Wait();
}

int Selector::Wait() {
  // Cleared before the early return so that no readiness of an earlier wait survives.
  mLast.clear();
  if (mRead.empty() && mWrite.empty()) return 0;
  // Keeps one pollfd per descriptor with both directions merged, because ready() looks only at the
  // first match.
  auto entry = [this](int fd) -> pollfd& {
    for (pollfd& p : mLast) {
      if (p.fd == fd) return p;
    }
    mLast.push_back(pollfd{fd, 0, 0});
    return mLast.back();
  };
  for (int fd : mRead) entry(fd).events |= POLLIN;
  for (int fd : mWrite) entry(fd).events |= POLLOUT;
  int result;
  do {
    const long long start = nowUs();
    const timespec budget{static_cast<time_t>(mBudgetUs / 1000000), static_cast<long>(mBudgetUs % 1000000) * 1000};
    result = ppoll(mLast.data(), mLast.size(), &budget, nullptr);
    // Charged on each pass, so a wait restarted after a signal gets only the remainder.
    mBudgetUs = std::max(0LL, mBudgetUs - (nowUs() - start));
  } while (result < 0 && errno == EINTR && mBudgetUs > 0);
  if (result <= 0) {
    for (pollfd& p : mLast) p.revents = 0;
    return result < 0 && errno == EINTR ? 0 : result;
  }
  // Counted as select() counts: once per descriptor and direction.
  int count = 0;
  for (const pollfd& p : mLast) {
    // A descriptor listed both ways and ready in both adds 2.
    count += (p.events & POLLIN) && (p.revents & kReadable) ? 1 : 0;
    count += (p.events & POLLOUT) && (p.revents & kWritable) ? 1 : 0;
  }
  return count;
}

bool Selector::ready(int fd, short asked, short events) const {
  for (const pollfd& p : mLast) {
    // poll reports POLLHUP and POLLERR unasked, so without the asked test a descriptor listed only
    // for writing could seem readable.
    if (p.fd == fd) return (p.events & asked) && (p.revents & events);
  }
  return false;
}

bool Selector::IsReadReady(int fd) const { return ready(fd, POLLIN, kReadable); }

bool Selector::IsWriteReady(int fd) const { return ready(fd, POLLOUT, kWritable); }
