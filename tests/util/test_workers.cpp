/*
 * Tests the thread limit and the loops of the worker pool. The limit cases run one after another,
 * each under a scoped setting of the environment variable that is put back before the next. The
 * pool tests let loop bodies write into variables of the calling thread and read them once
 * ParallelFor has returned, so they rely on that call waiting for all its iterations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cvn/workers.h"

namespace {

// Sets CVN_THREADS (or unsets it for null) for one scope.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) {
    // The old value is copied, since setenv and unsetenv may invalidate the pointer from getenv.
    // had_ tells a variable set to an empty text from one that was not set at all.
    if (const char* old = std::getenv(cvn::kThreadsVariable)) saved_ = old, had_ = true;
    if (value)
      setenv(cvn::kThreadsVariable, value, 1);
    else
      unsetenv(cvn::kThreadsVariable);
  }
  ~ThreadsVariable() {
    if (had_)
      setenv(cvn::kThreadsVariable, saved_.c_str(), 1);
    else
      unsetenv(cvn::kThreadsVariable);
  }

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace

TEST(ThreadCap, TheVariableWinsThenTheConfigurationThenTheCpus) {
  const unsigned cpus = cvn::AvailableCpus();
  ASSERT_GE(cpus, 1u);
  const unsigned cpusCapped = cpus > cvn::kMaxThreads ? cvn::kMaxThreads : cpus;
  // A variable that is zero, negative, empty or not wholly a number counts as absent: "0" with 2
  // configured gives 2, and "4x" with 0 gives the CPU count. Numbers above the limit, even one too
  // long for 64 bits, give kMaxThreads.
  const struct {
    const char* variable;
    unsigned configured;
    unsigned expected;
  } cases[] = {
      {nullptr, 0, cpusCapped}, {nullptr, 3, 3},   {"1", 6, 1},    {"5", 0, 5},
      {"0", 2, 2},              {"", 2, 2},        {"x", 0, cpusCapped}, {"4x", 0, cpusCapped},
      {"-2", 0, cpusCapped},    {"1000", 0, cvn::kMaxThreads},   {"99999999999999999999999", 0, cvn::kMaxThreads},
      {nullptr, 500, cvn::kMaxThreads},
  };
  for (const auto& c : cases) {
    ThreadsVariable set(c.variable);
    EXPECT_EQ(cvn::ThreadCap(c.configured), c.expected)
        << (c.variable ? c.variable : "(unset)") << " / " << c.configured;
  }
}

TEST(WorkerPool, RunsEveryIterationOnceAndShowsItsWrites) {
  for (unsigned threads : {1u, 2u, 4u, 9u}) {
    cvn::WorkerPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    // Several loops on one pool, fewer and more iterations than threads.
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{8}, size_t{100}, size_t{7}}) {
      std::vector<int> runs(count, 0);  // plain ints: the pool must publish them
      // Adding i + 1 rather than 1 ties each value to its index: iteration 3 run twice leaves 8
      // instead of 4, and one never run leaves 0.
      pool.ParallelFor(count, [&](size_t i) { runs[i] += static_cast<int>(i) + 1; });
      for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(runs[i], static_cast<int>(i) + 1) << threads << " threads, " << count << " iterations, #" << i;
    }
  }
}

TEST(WorkerPool, APoolOfOneRunsOnTheCallerInOrder) {
  cvn::WorkerPool pool(1);
  std::vector<size_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  // The body changes order and elsewhere without a lock, which is sound only while every iteration
  // stays on the calling thread.
  pool.ParallelFor(5, [&](size_t i) {
    order.push_back(i);
    elsewhere |= std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
}

// Each iteration waits until all of them have started: only iterations that
// really run side by side get through (the deadline is only for a pool that
// runs them one after another).
TEST(WorkerPool, IterationsRunSideBySide) {
  constexpr unsigned kThreads = 4;
  cvn::WorkerPool pool(kThreads);
  std::mutex lock;
  std::condition_variable arrived;
  unsigned present = 0;
  std::atomic<unsigned> metAll{0};
  pool.ParallelFor(kThreads, [&](size_t) {
    std::unique_lock<std::mutex> guard(lock);
    ++present;
    arrived.notify_all();
    // Waiting releases the mutex, so the other iterations can enter and count themselves. Run one
    // after another, the first three would time out and only the fourth would see present == 4,
    // leaving metAll at 1.
    if (arrived.wait_for(guard, std::chrono::seconds(20), [&] { return present == kThreads; })) ++metAll;
  });
  EXPECT_EQ(metAll.load(), kThreads);
}

TEST(WorkerPool, LoopsOfTwoCallersTakeTurns) {
  cvn::WorkerPool pool(3);
  std::vector<int> a(50, 0), b(50, 0);
  // Within one loop each element belongs to one iteration, so plain ints suffice. A lost or
  // repeated iteration, or one run for the other caller's loop, would leave a total other than 20.
  auto run = [&pool](std::vector<int>& v) {
    for (int round = 0; round < 20; ++round) pool.ParallelFor(v.size(), [&](size_t i) { ++v[i]; });
  };
  std::thread other([&] { run(b); });
  run(a);
  other.join();
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], 20);
    EXPECT_EQ(b[i], 20);
  }
}
