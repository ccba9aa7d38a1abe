// Workers for the library's asynchronous host tasks (the preparation tasks of Shade), which live
// across calls: a task costs its work, not the start of a thread. Each task runs with the thread
// count (OpenMP's) of the thread that started it, in the standard floating-point environment.
#pragma once

#include <functional>
#include <future>

namespace task_workers {

// Starts `task` on a free worker (a new one when all are busy, so that tasks started together run
// concurrently); the future gives its end and its exception. A future from here does not wait in
// its destruction: get() or wait() it before what the task uses goes away.
std::future<void> start(std::function<void()> task);

}  // namespace task_workers
