#pragma once

// Work shared out over std::threads: tasks are handed to threads as they free up.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace huffman {

// The number of threads a request for `threads` means: 0 is every core of the machine. Callers
// that may run on fewer (under taskset or a container's CPU set) pass that number instead.
inline unsigned effectiveThreads(unsigned threads) {
    if (threads != 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// Runs task(i) for every i in [0, tasks) on up to `threads` threads, the caller's among them.
// The first exception a task throws is rethrown here once every thread has stopped; the tasks
// not yet started then are skipped.
template <class Task> void runParallel(std::size_t tasks, unsigned threads, const Task& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks || failed.load(std::memory_order_relaxed))
                return;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), tasks) - (tasks > 0 ? 1 : 0);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    } catch (...) {
        // No thread to spare: the caller's thread does the rest alone.
    }
    work();
    for (std::thread& t : pool)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace huffman
