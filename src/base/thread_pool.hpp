#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include <absl/functional/any_invocable.h>

namespace copperleaf {

/// Runs tasks that may block for long, each on a thread of its own up to a generous limit. A thread
/// ends as soon as it finds no task, so an idle pool costs nothing.
class ThreadPool {
public:
    using Task = absl::AnyInvocable<void()>;

    ThreadPool() = default;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool() { wait_until_idle(); }

    /// Nobody waits for the task, and it must not throw.
    void spawn(Task task);

    /// Returns once every task has ended, including those that tasks spawned.
    void wait_until_idle();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Task> waiting_;
    std::size_t threads_ = 0;
};

/// Runs its tasks on a pool one after another, in the order given. It must outlast them.
class TaskSequence {
public:
    explicit TaskSequence(ThreadPool& pool) : pool_(pool) {}

    void spawn(ThreadPool::Task task);

private:
    void work();

    ThreadPool& pool_;
    std::mutex mutex_;
    std::deque<ThreadPool::Task> unfinished_;  ///< the first is the one that runs
};

}  // namespace copperleaf
