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

// One loop: chunks are handed out through Next; Slots workers may still join
// and Active are running it (both under the pool's mutex).
struct TJob {
  const std::function<void(int64_t, int64_t)>* Body;
  int64_t Count;
  int64_t Grain;
  std::atomic<int64_t> Next{0};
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

// Runs chunks until none is left; a failing chunk ends the handing out.
std::exception_ptr RunChunks(TJob& job) {
  for (;;) {
    int64_t begin = job.Next.fetch_add(job.Grain);
    if (begin >= job.Count) return nullptr;
    try {
      (*job.Body)(begin, std::min(begin + job.Grain, job.Count));
    } catch (...) {
      job.Next.store(job.Count);
      return std::current_exception();
    }
  }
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

void ParallelForInRounds(int32_t threads, int64_t count, int64_t grain, int32_t rounds,
                         const std::function<void(int64_t, int64_t)>& body,
                         const std::function<void(int64_t, int64_t)>& afterRound) {
  if (count <= 0) return;
  grain = std::max<int64_t>(grain, 1);
  const int64_t step = std::max<int64_t>(1, count / std::max(rounds, 1));
  // One loop over chunks that never straddle a round, rather than a loop per
  // round: waiting for every thread at each of a hundred rounds cost more
  // than the work of short stages. Chunks are handed out in order; the
  // calling thread reports each round, in order, once all its chunks are
  // done, while the others go on.
  std::vector<int64_t> starts;    // of the chunks, and count at the end
  std::vector<size_t> roundEnds;  // first chunk of the next round
  for (int64_t first = 0; first < count; first += step) {
    const int64_t last = std::min(first + step, count);
    for (int64_t begin = first; begin < last; begin += grain) starts.push_back(begin);
    roundEnds.push_back(starts.size());
  }
  starts.push_back(count);
  const size_t chunks = starts.size() - 1;
  std::vector<std::atomic<bool>> done(chunks);
  const std::thread::id caller = std::this_thread::get_id();
  size_t reported = 0;  // rounds
  size_t checked = 0;   // chunks known done, a prefix
  auto report = [&] {
    while (checked < chunks && done[checked].load(std::memory_order_acquire)) ++checked;
    for (; reported < roundEnds.size() && roundEnds[reported] <= checked; ++reported) {
      const size_t firstChunk = reported == 0 ? 0 : roundEnds[reported - 1];
      afterRound(starts[firstChunk], starts[roundEnds[reported]]);
    }
  };
  ParallelFor(threads, static_cast<int64_t>(chunks), 1, [&](int64_t begin, int64_t end) {
    for (int64_t c = begin; c < end; ++c) {
      body(starts[c], starts[c + 1]);
      done[c].store(true, std::memory_order_release);
    }
    if (std::this_thread::get_id() == caller) report();
  });
  report();
}
