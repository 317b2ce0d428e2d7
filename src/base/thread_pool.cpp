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

}  // namespace copperleaf
