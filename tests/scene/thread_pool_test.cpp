#include "scene/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every item visited exactly once, in chunks of at most the grain.
void ExpectEachItemOnce(int32_t threads, int64_t count, int64_t grain) {
  std::vector<std::atomic<int>> visits(count);
  std::atomic<int64_t> largest{0};
  ParallelFor(threads, count, grain, [&](int64_t begin, int64_t end) {
    int64_t size = end - begin, seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    for (int64_t i = begin; i < end; ++i) visits[i].fetch_add(1);
  });
  for (int64_t i = 0; i < count; ++i) ASSERT_EQ(visits[i].load(), 1) << i;
  EXPECT_LE(largest.load(), std::max<int64_t>(grain, 1));
}

}  // namespace

TEST(ThreadPool, VisitsEveryItemOnceForAnyThreadCountAndGrain) {
  for (int32_t threads : {1, 2, 3, 8})
    for (int64_t grain : {0, 1, 7, 1000}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, grain " << grain);
      ExpectEachItemOnce(threads, 0, grain);
      ExpectEachItemOnce(threads, 1, grain);
      ExpectEachItemOnce(threads, 5000, grain);
    }
}

TEST(ThreadPool, RethrowsTheFirstFailureAfterTheRunningChunks) {
  std::atomic<int> running{0};
  EXPECT_THROW(ParallelFor(4, 10000, 10,
                           [&](int64_t begin, int64_t) {
                             running.fetch_add(1);
                             if (begin == 500) throw std::runtime_error("chunk 50");
                             running.fetch_sub(1);
                           }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);    // no chunk still running on return
  ExpectEachItemOnce(4, 1000, 3);  // and the pool still serves loops
}

// Loops inside loops, and loops started from several threads at once, all
// finish: a caller only ever waits for workers already running its loop.
TEST(ThreadPool, NestedAndConcurrentLoopsFinish) {
  std::atomic<int64_t> sum{0};
  auto nested = [&] {
    ParallelFor(3, 20, 1, [&](int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i)
        ParallelFor(3, 100, 7, [&](int64_t b, int64_t e) { sum.fetch_add(e - b); });
    });
  };
  std::vector<std::thread> callers;
  for (int k = 0; k < 3; ++k) callers.emplace_back(nested);
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(sum.load(), 3 * 20 * 100);
}

// Each thread starts on a run of chunks of its own: the two threads' first
// chunks are the first of each half, not neighbours.
TEST(ThreadPool, EachThreadBeginsOnItsOwnRunOfChunks) {
  std::mutex mutex;
  std::map<std::thread::id, int64_t> firsts;
  std::atomic<int> arrived{0};
  ParallelFor(2, 1000, 10, [&](int64_t begin, int64_t) {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      first = firsts.emplace(std::this_thread::get_id(), begin).second;
    }
    if (!first) return;
    // Both threads take their first chunk before either goes on.
    arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  });
  std::vector<int64_t> begins;
  for (const auto& [thread, begin] : firsts) begins.push_back(begin);
  std::sort(begins.begin(), begins.end());
  EXPECT_EQ(begins, (std::vector<int64_t>{0, 500}));
}

TEST(ThreadPool, ProgressReportsOnTheCallingThreadAsItemsAreDone) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int64_t> reports;
  std::vector<std::atomic<bool>> done(1000);
  auto doneCount = [&] {
    int64_t n = 0;
    for (const std::atomic<bool>& d : done) n += d.load();
    return n;
  };
  ParallelForWithProgress(
      4, 1000, 8, 10,
      [&](int64_t begin, int64_t end) {
        EXPECT_LE(end - begin, 8);
        for (int64_t i = begin; i < end; ++i) done[i] = true;
      },
      [&](int64_t items) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_LE(items, doneCount());  // never ahead of the work
        reports.push_back(items);
      });
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 1000);
  EXPECT_LE(reports.size(), 12u);  // about one a tenth
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end());
}
