#pragma once
// The workers that run the parallel kernels (range, nd-range, reductions) on the host processor.
//
// A launch has participants: the submitting thread (participant 0) and up to `participants - 1`
// persistent pool workers (worker w is participant w + 1). Each participant calls the launch's
// function once; the function takes pieces of work from shared counters until none is left, so a
// participant that comes late, or not at all, costs nothing but its absence: the others take its
// share. The launch ends when the submitting thread's own call has returned and every worker that
// joined has left; a worker that has not joined by then does not join any more.
//
// Idle workers spin for a short, bounded time and then sleep, so that a machine whose cores are
// shared with other programs keeps its cores for whoever has work.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <sycl/detail/export.hpp>
#include <sycl/detail/namespace.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

// Called by every participant; must not throw.
using participant_fn = void (*)(void* context, std::size_t participant) noexcept;

// Participants a kernel launched from this thread may use: the OpenMP thread count of the thread
// (OMP_NUM_THREADS, omp_set_num_threads), and 1 inside a running launch or an OpenMP parallel region.
HOSTSYCL_API std::size_t launch_participants() noexcept;

// Runs fn(context, p) on the calling thread (p = 0) and on the pool workers that join (p < participants).
HOSTSYCL_API void run_participants(std::size_t participants, participant_fn fn, void* context) noexcept;

// Runs work(p) on the participants of a launch; work returns the participant's failure (or null)
// and must not throw. Returns the first failure.
template <typename Work>
std::exception_ptr run_on_participants(std::size_t participants, Work& work) {
  struct shared {
    Work& work;
    std::mutex mutex{};
    std::exception_ptr failure{};
    static void participate(void* self, std::size_t p) noexcept {
      auto& s = *static_cast<shared*>(self);
      std::exception_ptr e = s.work(p);
      if (!e) return;
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!s.failure) s.failure = std::move(e);
    }
  } s{work};
  run_participants(participants, &shared::participate, &s);
  return std::move(s.failure);
}

// Pieces of work [0, pieces) shared by the participants of a launch. Each participant has a home
// run of consecutive pieces (as a static schedule would give it, so that repeated launches over the
// same data find it in the same core's cache) and takes those first, in order; then it helps the
// others, taking pieces from the far end of each other home.
class piece_claims {
 public:
  // pieces must stay below 2^32 (launchers use a handful per participant).
  piece_claims(std::size_t pieces, std::size_t participants)
      : homes_(participants == 0 ? 1 : participants), slots_(new home[homes_]) {
    for (std::size_t p = 0; p < homes_; ++p)
      slots_[p].span.store(pack(pieces * p / homes_, pieces * (p + 1) / homes_), std::memory_order_relaxed);
  }

  // The next piece for participant p; false when none is left.
  bool claim(std::size_t p, std::size_t& piece) noexcept {
    if (take(slots_[p % homes_], piece, true)) return true;
    for (std::size_t k = 1; k < homes_; ++k)
      if (take(slots_[(p + k) % homes_], piece, false)) return true;
    return false;
  }

 private:
  // The free pieces [front, back) of a home, front in the high half: claimed from either end by
  // one compare-exchange, so a participant descheduled while claiming holds nobody up.
  struct alignas(64) home {
    std::atomic<std::uint64_t> span{0};
  };
  static std::uint64_t pack(std::size_t front, std::size_t back) {
    return (static_cast<std::uint64_t>(front) << 32) | static_cast<std::uint64_t>(back);
  }

  static bool take(home& h, std::size_t& piece, bool from_front) noexcept {
    std::uint64_t s = h.span.load(std::memory_order_relaxed);
    for (;;) {
      const std::size_t f = static_cast<std::size_t>(s >> 32);
      const std::size_t b = static_cast<std::size_t>(s & 0xFFFFFFFFu);
      if (f >= b) return false;
      const std::uint64_t next = from_front ? pack(f + 1, b) : pack(f, b - 1);
      if (h.span.compare_exchange_weak(s, next, std::memory_order_relaxed)) {
        piece = from_front ? f : b - 1;
        return true;
      }
    }
  }

  std::size_t homes_;
  std::unique_ptr<home[]> slots_;
};

HOSTSYCL_NAMESPACE_END  // sycl::detail
