#include "scene/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Chunks [Next, End) of a share still to hand out.
struct alignas(64) TShare {
  std::atomic<int64_t> Next{0};
  int64_t End = 0;
};

// One loop: its chunks are split into a share per thread, consecutive runs
// in order; each thread that joins takes its own share's chunks from the
// front, then helps with the others'. Slots workers may still join and
// Active are running it (both under the pool's mutex).
struct TJob {
  const std::function<void(int64_t, int64_t)>* Body;
  int64_t Count;
  int64_t Grain;
  std::vector<TShare> Shares;
  std::atomic<int32_t> Joined{0};
  int32_t Slots = 0;
  int32_t Active = 0;
  std::exception_ptr Error;
};

struct TPool {
  std::mutex Mutex;
  std::condition_variable WorkReady;
  std::condition_variable HelperDone;
  std::deque<TJob*> Jobs;  // loops that still take workers
  std::vector<std::thread> Workers;
  bool Stopping = false;

  ~TPool() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
    }
    WorkReady.notify_all();
    for (std::thread& t : Workers) t.join();
  }
};

// Runs chunks until none is left, its own share's first; a failing chunk
// ends the handing out.
std::exception_ptr RunChunks(TJob& job) {
  const size_t shares = job.Shares.size();
  const size_t own = static_cast<size_t>(job.Joined.fetch_add(1)) % shares;
  for (size_t k = 0; k < shares; ++k) {
    TShare& share = job.Shares[(own + k) % shares];
    for (;;) {
      const int64_t chunk = share.Next.fetch_add(1);
      if (chunk >= share.End) break;
      const int64_t begin = chunk * job.Grain;
      try {
        (*job.Body)(begin, std::min(begin + job.Grain, job.Count));
      } catch (...) {
        for (TShare& s : job.Shares) s.Next.store(s.End);
        return std::current_exception();
      }
    }
  }
  return nullptr;
}

void WorkerLoop(TPool& pool) {
  std::unique_lock<std::mutex> lock(pool.Mutex);
  for (;;) {
    pool.WorkReady.wait(lock, [&] { return pool.Stopping || !pool.Jobs.empty(); });
    if (pool.Stopping) return;
    TJob& job = *pool.Jobs.front();
    if (--job.Slots == 0) pool.Jobs.pop_front();
    ++job.Active;
    lock.unlock();
    std::exception_ptr error = RunChunks(job);
    lock.lock();
    if (error && !job.Error) job.Error = error;
    if (--job.Active == 0) pool.HelperDone.notify_all();
  }
}

TPool& Pool() {
  static TPool pool;
  return pool;
}

}  // namespace

int32_t HardwareThreads() {
  // Asked once: glibc reads it from sysfs on every call, and the refinement
  // asks at every poll of a rendering tick.
  static const int32_t threads =
      static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

void ParallelFor(int32_t threads, int64_t count, int64_t grain,
                 const std::function<void(int64_t, int64_t)>& body) {
  if (count <= 0) return;
  grain = std::max<int64_t>(grain, 1);
  TJob job;
  job.Body = &body;
  job.Count = count;
  job.Grain = grain;
  const int64_t chunks = (count + grain - 1) / grain;
  const int32_t helpers = static_cast<int32_t>(std::min<int64_t>(threads - 1, chunks - 1));
  // Shares of chunks / n chunks, the first chunks % n one more.
  const int64_t n = std::max(helpers, 0) + 1;
  job.Shares = std::vector<TShare>(static_cast<size_t>(n));
  for (int64_t s = 0, first = 0; s < n; ++s) {
    job.Shares[s].Next = first;
    first += chunks / n + (s < chunks % n);
    job.Shares[s].End = first;
  }
  if (helpers <= 0) {
    if (std::exception_ptr error = RunChunks(job)) std::rethrow_exception(error);
    return;
  }

  TPool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.Mutex);
    while (static_cast<int32_t>(pool.Workers.size()) < helpers)
      pool.Workers.emplace_back(WorkerLoop, std::ref(pool));
    job.Slots = helpers;
    pool.Jobs.push_back(&job);
  }
  pool.WorkReady.notify_all();
  std::exception_ptr error = RunChunks(job);
  {
    std::unique_lock<std::mutex> lock(pool.Mutex);
    // Workers that have not joined yet must not find the loop any more.
    auto queued = std::find(pool.Jobs.begin(), pool.Jobs.end(), &job);
    if (queued != pool.Jobs.end()) pool.Jobs.erase(queued);
    pool.HelperDone.wait(lock, [&] { return job.Active == 0; });
    if (!error) error = job.Error;
  }
  if (error) std::rethrow_exception(error);
}

void ParallelForWithProgress(int32_t threads, int64_t count, int64_t grain, int32_t steps,
                             const std::function<void(int64_t, int64_t)>& body,
                             const std::function<void(int64_t)>& report) {
  if (count <= 0) return;
  // One loop, not one per step: waiting for every thread at each of a
  // hundred steps cost more than the work of short stages. The threads work
  // on shares of their own, so no prefix of the items is done before the end:
  // the reports count the items done instead.
  const int64_t step = std::max<int64_t>(1, count / std::max(steps, 1));
  std::atomic<int64_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  int64_t reported = 0;
  report(0);
  ParallelFor(threads, count, grain, [&](int64_t begin, int64_t end) {
    body(begin, end);
    const int64_t items = end - begin;
    const int64_t now = done.fetch_add(items, std::memory_order_acq_rel) + items;
    if (std::this_thread::get_id() == caller && now / step > reported / step) {
      reported = now;
      report(now);
    }
  });
  if (reported < count) report(count);
}
