#pragma once
// The threads of the long CPU stages: one pool of workers for the whole
// program, which grows to the largest thread count asked for and lends each
// loop at most the threads that loop may use. The calling thread always takes
// part, so one thread means the caller alone, and a loop inside a loop never
// waits for a worker that is not already running it.

#include <cstdint>
#include <functional>

// The cores of this machine: the default thread count.
int32_t HardwareThreads();

// Runs body(begin, end) over consecutive chunks of [0, count), each at most
// grain items, on up to `threads` threads; returns when every chunk is done.
// Chunks go to whichever thread is free, so bodies must write only to what
// their own items own. The first exception a body throws is rethrown here
// once the running chunks have ended (chunks not started are skipped).
void ParallelFor(int32_t threads, int64_t count, int64_t grain,
                 const std::function<void(int64_t begin, int64_t end)>& body);

// ParallelFor in rounds of about count / rounds items, calling
// afterRound(begin, end) with the round's items on the calling thread once
// they are all done, round after round: progress reports stay on the thread
// that owns the caption. The other threads do not wait for the reports, so
// later rounds may have begun.
void ParallelForInRounds(int32_t threads, int64_t count, int64_t grain, int32_t rounds,
                         const std::function<void(int64_t begin, int64_t end)>& body,
                         const std::function<void(int64_t begin, int64_t end)>& afterRound);
