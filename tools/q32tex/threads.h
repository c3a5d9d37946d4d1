// Work of the tool on several threads (the library itself starts none).
#ifndef Q32TEX_THREADS_H
#define Q32TEX_THREADS_H

#include <cstddef>
#include <functional>

namespace q32tex {

// The processors this process may run on (its affinity): a process held to
// one core works on one thread.
int Processors();

// Calls task(0 … count − 1), each once, on up to threads threads (0: one for
// each processor); the signals stay with the calling thread.  Returns when
// every task has returned.  A task must not throw.
void ParallelFor(size_t count, int threads, const std::function<void(size_t)> &task);

} // namespace q32tex

#endif
