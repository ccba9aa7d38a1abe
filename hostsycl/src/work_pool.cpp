// The persistent workers of parallel kernels (see sycl/detail/work_pool.hpp).
//
// A few launch slots let several threads launch at once (each launch has its own slot; workers
// join whichever launch is open). A slot's state word holds the launch's ticket, a closed bit and
// the count of workers inside the launch: a worker joins by incrementing the count of an open
// launch it has not joined before, and the launching thread closes the launch after its own call
// and waits for the count to drop to zero. Workers and the launching thread spin for a short time
// (HOSTSYCL_SPIN_MICROSECONDS, default 50) and then sleep on the word they wait for.
//
// A worker woken from its sleep often joins the next launch late or not at all (waking an idle
// core takes tens of microseconds, more in a virtual machine), so a program that launches many
// short kernels with gaps of serial work between them would lose part of every launch. While
// launches come close together (a worker's last wait ended in work within the long spin, twenty
// times the short one: 1 ms by default), a worker therefore spins for up to the long spin between
// them; after a longer pause its spin halves back towards the short one from wait to wait. Beyond
// the short spin it yields its core every few microseconds, so that another thread or program
// that wants the core gets it.
#include <sycl/detail/namespace.hpp>
#include <sycl/detail/work_pool.hpp>

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sycl/detail/fp_environment.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

constexpr std::size_t slot_count = 4;
constexpr std::size_t max_participants = 512;
constexpr std::uint64_t closed_bit = std::uint64_t{1} << 31;
constexpr std::uint64_t active_mask = closed_bit - 1;

// Set while the thread runs a launch's function: a kernel launched from there runs on that thread.
thread_local bool tl_in_launch = false;

struct in_launch {
  bool outer;
  in_launch() : outer(tl_in_launch) { tl_in_launch = true; }
  ~in_launch() { tl_in_launch = outer; }
};

struct launch_slot {
  std::atomic<bool> taken{false};
  // (ticket << 32) | closed_bit | workers inside
  std::atomic<std::uint64_t> state{closed_bit};
  // Written by the launching thread before it opens the launch; read by the workers that join.
  participant_fn fn = nullptr;
  void* context = nullptr;
  std::size_t participants = 0;
  std::uint32_t ticket = 0;
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

std::chrono::nanoseconds spin_time() {
  long us = 50;
  if (const char* text = std::getenv("HOSTSYCL_SPIN_MICROSECONDS"); text && *text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end && *end == '\0' && v >= 0 && v <= 1000000) us = v;
  }
  return std::chrono::microseconds(us);
}

// The long spin of a busy worker, in short spins.
constexpr int long_spin_factor = 20;
// How often a worker in its long spin yields its core.
constexpr std::chrono::microseconds yield_interval{20};

// Spins until done() holds or `budget` has passed; returns done(). Past `yield_from` it yields the
// core every yield_interval.
template <typename Done>
bool spin_until(std::chrono::nanoseconds budget, Done done,
                std::chrono::nanoseconds yield_from = std::chrono::nanoseconds::max()) {
  if (done()) return true;
  if (budget.count() == 0) return false;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + budget;
  auto next_yield = yield_from < budget ? start + yield_from : deadline;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      cpu_relax();
      if (done()) return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    if (now >= next_yield) {
      std::this_thread::yield();
      next_yield = now + yield_interval;
    }
  }
}

class pool {
 public:
  static pool& instance() {
    // Never destroyed: workers sleep until the process ends (the library is never unloaded).
    static pool* p = new pool;
    return *p;
  }

  void run(std::size_t participants, participant_fn fn, void* context) {
    if (participants > max_participants) participants = max_participants;
    launch_slot* slot = participants > 1 ? take_slot() : nullptr;
    if (slot) {
      try {
        grow(participants - 1);
      } catch (...) {
        // No new workers: the launch runs on those there are (or on this thread alone).
      }
      slot->fn = fn;
      slot->context = context;
      slot->participants = participants;
      const std::uint64_t ticket = ++slot->ticket;
      slot->state.store(ticket << 32, std::memory_order_release);
      generation_.fetch_add(1, std::memory_order_release);
      generation_.notify_all();
    }
    {
      in_launch mark;
      fn(context, 0);
    }
    if (!slot) return;
    std::uint64_t s = slot->state.fetch_or(closed_bit, std::memory_order_acq_rel) | closed_bit;
    if ((s & active_mask) != 0) {
      // The workers inside are working: their spans end soon, so the wait spins long.
      spin_until(
          long_spin_, [&] { return ((s = slot->state.load(std::memory_order_acquire)) & active_mask) == 0; }, spin_);
      while ((s & active_mask) != 0) {
        slot->state.wait(s, std::memory_order_acquire);
        s = slot->state.load(std::memory_order_acquire);
      }
    }
    slot->taken.store(false, std::memory_order_release);
  }

 private:
  pool() : spin_(spin_time()), long_spin_(spin_ * long_spin_factor) {}

  launch_slot* take_slot() {
    for (launch_slot& s : slots_)
      if (!s.taken.load(std::memory_order_relaxed) && !s.taken.exchange(true, std::memory_order_acquire)) return &s;
    return nullptr;  // every slot busy: the launch runs on its own thread
  }

  void grow(std::size_t workers) {
    if (started_.load(std::memory_order_acquire) >= workers) return;
    std::lock_guard<std::mutex> lock(grow_mutex_);
    for (std::size_t w = started_.load(std::memory_order_relaxed); w < workers; ++w) {
      std::thread(&pool::work, this, w).detach();
      started_.store(w + 1, std::memory_order_release);
    }
  }

  // Joins the open launch of a slot, once per launch; true when it did.
  bool try_join(launch_slot& slot, std::size_t w, std::uint32_t& last_ticket) {
    std::uint64_t s = slot.state.load(std::memory_order_acquire);
    do {
      if ((s & closed_bit) != 0 || static_cast<std::uint32_t>(s >> 32) == last_ticket) return false;
    } while (!slot.state.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire));
    last_ticket = static_cast<std::uint32_t>(s >> 32);
    if (w + 1 < slot.participants) {
      enter_standard_fp();
      slot.fn(slot.context, w + 1);
    }
    const std::uint64_t before = slot.state.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & closed_bit) != 0 && (before & active_mask) == 1) slot.state.notify_all();
    return true;
  }

  void work(std::size_t w) {
    tl_in_launch = true;
    std::array<std::uint32_t, slot_count> last{};
    // How long this worker spins before it sleeps, and since when it has been waiting.
    std::chrono::nanoseconds budget = spin_;
    auto waiting_since = std::chrono::steady_clock::now();
    for (;;) {
      const std::uint32_t seen = generation_.load(std::memory_order_acquire);
      const auto looked = std::chrono::steady_clock::now();
      bool joined = false;
      for (std::size_t i = 0; i < slot_count; ++i) joined = try_join(slots_[i], w, last[i]) || joined;
      if (joined) {
        budget = looked - waiting_since <= long_spin_ ? long_spin_ : std::max(spin_, budget / 2);
        waiting_since = std::chrono::steady_clock::now();
        continue;
      }
      if (spin_until(budget, [&] { return generation_.load(std::memory_order_acquire) != seen; }, spin_)) continue;
      generation_.wait(seen, std::memory_order_acquire);
    }
  }

  const std::chrono::nanoseconds spin_;
  const std::chrono::nanoseconds long_spin_;
  std::array<launch_slot, slot_count> slots_;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::size_t> started_{0};
  std::mutex grow_mutex_;
};

}  // namespace

std::size_t launch_participants() noexcept {
  if (tl_in_launch || omp_in_parallel()) return 1;
  const int n = omp_get_max_threads();
  return n < 1 ? 1 : static_cast<std::size_t>(n);
}

void run_participants(std::size_t participants, participant_fn fn, void* context) noexcept {
  pool::instance().run(participants, fn, context);
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
