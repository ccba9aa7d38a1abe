/*
 * Runs queued host tasks on long-lived worker threads. start wraps the function in a packaged_task
 * with the caller's OpenMP thread count, queues it, and adds a thread when queued tasks outnumber
 * idle workers. Each worker waits on the condition variable, takes tasks in order, and runs them
 * outside the lock in the standard floating-point environment. The single instance is a
 * function-local static whose destructor sets the stop flag and joins every thread.
 */
#include "runtime/task_workers.hpp"

#include "runtime/float_environment.hpp"

#include <omp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace task_workers {

namespace {

struct Task {
    std::packaged_task<void()> work;
    int threads;
};

class Workers {
public:
    ~Workers() {
        // The library is being unloaded (or the process ends): the workers are idle.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    std::future<void> start(std::function<void()> f) {
        Task task{std::packaged_task<void()>(std::move(f)), omp_get_max_threads()};
        std::future<void> done = task.work.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
            // With one idle worker and two queued tasks, a thread is added so that both tasks run
            // at once.
            if (idle_ < queue_.size()) threads_.emplace_back(&Workers::work, this);
        }
        wake_.notify_one();
        return done;
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            // When stopping, a worker still takes queued tasks and returns only once the queue is
            // empty.
            if (queue_.empty()) return;  // stopping
            Task task = std::move(queue_.front());
            queue_.pop_front();
            // The lock is released so that start and other workers can proceed while this task
            // runs.
            lock.unlock();
            {
                const StandardFloatEnvironment standard_arithmetic;
                omp_set_num_threads(task.threads);
                task.work();
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

Workers& workers() {
    static Workers w;
    return w;
}

}  // namespace

std::future<void> start(std::function<void()> task) { return workers().start(std::move(task)); }

}  // namespace task_workers
