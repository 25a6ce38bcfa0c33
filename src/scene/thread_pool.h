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
// The chunks are split into as many shares as threads, each a run of
// consecutive chunks; each thread takes its own share's in order, then helps
// with the others' (so neighbouring items mostly run on one thread, and the
// memory they share stays in its cache). Any thread may run any chunk, so
// bodies must write only to what their own items own. The first exception a
// body throws is rethrown here once the running chunks have ended (chunks
// not started are skipped).
void ParallelFor(int32_t threads, int64_t count, int64_t grain,
                 const std::function<void(int64_t begin, int64_t end)>& body);

// ParallelFor calling report(done) on the calling thread with the number of
// items done so far, rising: 0 first, then each time it has passed another
// count / steps of them, and count at the end. Progress reports stay on the
// thread that owns the caption; the other threads do not wait for them.
void ParallelForWithProgress(int32_t threads, int64_t count, int64_t grain, int32_t steps,
                             const std::function<void(int64_t begin, int64_t end)>& body,
                             const std::function<void(int64_t done)>& report);
