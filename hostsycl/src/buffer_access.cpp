// The order of accesses to buffers: commands and host accessors.
#include <sycl/detail/buffer_access.hpp>

#include <algorithm>

#include <sycl/detail/buffer_storage.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

void buffer_access::acquire(const access_hold& h) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    bool conflict = false;
    for (const access_hold& o : holds_) {
      if (!o.write && !h.write) continue;
      if (o.thread == h.thread) {
        if (o.host && h.host) continue;
        throw exception(make_error_code(errc::invalid),
                        h.host ? "a host accessor needs a buffer that the running command of its own thread holds"
                               : "a command needs a buffer that a host accessor (or the running command) of the "
                                 "submitting thread holds");
      }
      conflict = true;
    }
    if (!conflict) break;
    // Woken by release; the whole list is checked again because any number of holds may have gone.
    changed_.wait(lock);
  }
  holds_.push_back(h);
}

void buffer_access::release(const access_hold& h) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes the first hold with the same thread, write flag and host flag; holds carry nothing
    // else, so any matching entry serves.
    auto it = std::find_if(holds_.begin(), holds_.end(), [&](const access_hold& o) {
      return o.thread == h.thread && o.write == h.write && o.host == h.host;
    });
    if (it != holds_.end()) holds_.erase(it);
  }
  // Notified after the lock is dropped, so woken waiters can take the mutex at once.
  changed_.notify_all();
}

command_holds::command_holds(std::vector<requirement>& requirements) : thread_(std::this_thread::get_id()) {
  if (requirements.empty()) return;
  // One hold per buffer, writing if any accessor writes.
  std::sort(requirements.begin(), requirements.end(),
            [](const requirement& a, const requirement& b) { return std::less<>()(a.access, b.access); });
  // After the sort by storage pointer every command acquires in the same order, so two commands
  // cannot each wait on a buffer the other holds. The loop then merges neighbours in place: reads
  // A, writes A, reads B becomes writes A, reads B with n = 2.
  std::size_t n = 0;
  for (const requirement& r : requirements) {
    if (n > 0 && requirements[n - 1].access == r.access)
      requirements[n - 1].write = requirements[n - 1].write || r.write;
    else
      requirements[n++] = r;
  }
  requirements.resize(n);
  // The caller's vector is kept by pointer, so it must outlive this object; release_taken reads
  // from it.
  taken_ = &requirements;
  try {
    // count_ counts holds taken, so a throw partway leaves exactly those to undo.
    for (; count_ < n; ++count_) requirements[count_].access->acquire({thread_, requirements[count_].write, false});
  } catch (...) {
    release_taken();
    throw;
  }
}

command_holds::~command_holds() { release_taken(); }

void command_holds::release_taken() noexcept {
  // Releases in reverse order of acquisition and leaves count_ at zero, so a second call releases
  // nothing.
  for (; count_ > 0; --count_) {
    const requirement& r = (*taken_)[count_ - 1];
    r.access->release({thread_, r.write, false});
  }
}

host_hold::host_hold(std::shared_ptr<buffer_storage> storage, bool write)
    : storage_(std::move(storage)), hold_{std::this_thread::get_id(), write, true} {
  storage_->access.acquire(hold_);
}

host_hold::~host_hold() { storage_->access.release(hold_); }

HOSTSYCL_NAMESPACE_END  // sycl::detail
