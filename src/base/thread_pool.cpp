#include "base/thread_pool.hpp"

#include <thread>
#include <utility>

namespace copperleaf {

void ThreadPool::spawn(Task task) {
    constexpr std::size_t max_threads = 32;
    const std::scoped_lock lock(mutex_);
    waiting_.push_back(std::move(task));
    if (threads_ < max_threads) {
        std::thread(&ThreadPool::work, this).detach();
        ++threads_;
    }
}

void ThreadPool::wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return threads_ == 0; });
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    while (!waiting_.empty()) {
        auto task = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // what it captured is released outside the lock too
        lock.lock();
    }
    if (--threads_ == 0) {
        idle_.notify_all();
    }
}

void TaskSequence::spawn(ThreadPool::Task task) {
    const std::scoped_lock lock(mutex_);
    unfinished_.push_back(std::move(task));
    if (unfinished_.size() == 1) {
        pool_.spawn([this] { work(); });
    }
}

void TaskSequence::work() {
    std::unique_lock lock(mutex_);
    for (; !unfinished_.empty(); unfinished_.pop_front()) {
        auto task = std::move(unfinished_.front());
        lock.unlock();
        std::exchange(task, nullptr)();
        lock.lock();
    }
}

}  // namespace copperleaf
