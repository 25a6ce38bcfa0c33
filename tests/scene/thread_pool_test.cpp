#include "scene/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(ThreadPool, RoundsReportOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::pair<int64_t, int64_t>> rounds;
  std::vector<std::atomic<bool>> done(1000);
  ParallelForInRounds(
      4, 1000, 8, 10,
      [&](int64_t begin, int64_t end) {
        EXPECT_LE(end - begin, 8);
        EXPECT_EQ(begin / 100, (end - 1) / 100);  // no chunk straddles a round
        for (int64_t i = begin; i < end; ++i) done[i] = true;
      },
      [&](int64_t begin, int64_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        for (int64_t i = begin; i < end; ++i) EXPECT_TRUE(done[i]) << i;  // the round is complete
        rounds.push_back({begin, end});
      });
  ASSERT_EQ(rounds.size(), 10u);
  for (int64_t k = 0; k < 10; ++k)
    EXPECT_EQ(rounds[k], std::make_pair(100 * k, 100 * k + 100));  // in order, each once
}
