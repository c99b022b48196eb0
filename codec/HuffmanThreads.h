#pragma once

// Work shared out over std::threads: tasks are handed to threads as they free up.

#include "platform/Cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace huffman {

// The number of threads a request for `threads` means: 0 is every core the process may use.
inline unsigned effectiveThreads(unsigned threads) {
    return threads != 0 ? threads : platform::allowedCores();
}

// The tasks [0, tasks) of one batch, each taken by the first thread free; the first exception a
// task throws is kept, and the tasks not yet started then are skipped.
class TaskQueue {
public:
    void reset() {
        next_.store(0, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        error_ = nullptr;
    }
    // Every thread of the batch calls this until no task is left.
    template <class Task> void drain(std::size_t tasks, const Task& task) {
        for (;;) {
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks || failed_.load(std::memory_order_relaxed))
                return;
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock_);
                if (!error_)
                    error_ = std::current_exception();
                failed_.store(true, std::memory_order_relaxed);
            }
        }
    }
    // Once every thread has left drain().
    void rethrow() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex errorLock_;
    std::exception_ptr error_;
};

// Runs task(i) for every i in [0, tasks) on up to `threads` threads, the caller's among them.
// The first exception a task throws is rethrown here once every thread has stopped; the tasks
// not yet started then are skipped.
template <class Task> void runParallel(std::size_t tasks, unsigned threads, const Task& task) {
    TaskQueue queue;
    auto work = [&] { queue.drain(tasks, task); };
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
    queue.rethrow();
}

// Threads kept for one whole job, given one batch of tasks after another: a job in legs runs
// several batches per leg, and starting threads for each would cost more than small batches
// take. run() has runParallel's contract; batches run one at a time, from one thread.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads) {
        const unsigned helpers = std::max(threads, 1u) - 1;
        try {
            for (unsigned t = 0; t < helpers; ++t)
                helpers_.emplace_back([this] { serve(); });
        } catch (...) {
            // Fewer threads: the caller's and those that started do the work.
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    template <class Task> void run(std::size_t tasks, const Task& task) {
        if (tasks == 0)
            return;
        if (tasks == 1 || helpers_.empty()) {
            for (std::size_t i = 0; i < tasks; ++i)
                task(i);
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(lock_);
            task_ = [&task](std::size_t i) { task(i); };
            tasks_ = tasks;
            queue_.reset();
            busy_ = helpers_.size();
            ++batch_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(lock_);
        done_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
        queue_.rethrow();
    }

private:
    void work() { queue_.drain(tasks_, task_); }

    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(lock_);
                wake_.wait(lock, [&] { return closing_ || batch_ != seen; });
                if (closing_)
                    return;
                seen = batch_;
            }
            work();
            {
                const std::lock_guard<std::mutex> lock(lock_);
                --busy_;
            }
            done_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::mutex lock_; // guards everything below but queue_
    std::condition_variable wake_;
    std::condition_variable done_;
    bool closing_ = false;
    std::uint64_t batch_ = 0; // batches handed out so far
    std::size_t busy_ = 0;    // helpers still in the current batch
    std::function<void(std::size_t)> task_;
    std::size_t tasks_ = 0;
    TaskQueue queue_;
};

} // namespace huffman
