// The work-group executor: runs a thread's share of an nd-range launch on a runner stack and, for a
// group whose items reach barriers, one fiber per item (see sycl/detail/fiber.hpp).
//
// Scheduling in fiber mode is cooperative and deterministic. Items are visited in the order of their
// linear local ids; an item runs until it reaches a barrier or returns, and then the next item (in
// cyclic order) that can run is resumed. A barrier releases when every item of its scope that has
// not returned from the kernel has arrived; the released items are then resumed in order before
// any of them goes further. Items that returned no longer take part in barriers.
//
// A kernel exception is caught in the fiber that threw it. The group is then unwound: items that
// have not started are dropped, items waiting at a barrier are resumed with an internal exception
// that unwinds their frames, and only when every item has left the kernel does the thread return to
// its launcher, which rethrows the first exception. No exception ever crosses a context switch.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
#include <sycl/detail/sanitizers.hpp>

#if defined(HOSTSYCL_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(HOSTSYCL_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#include <sycl/detail/fiber.hpp>
#include <sycl/detail/namespace.hpp>
#include <sycl/exception.hpp>

#include "fiber_context.hpp"
#include "fiber_stack.hpp"

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

// Thrown into items of a group that is being unwound after another item threw.
struct group_abort {};

// The two states an item can be switched to come first, so that one comparison tells them apart.
enum class item_state : unsigned char { not_started, runnable, running, waiting, done };

inline bool can_run(item_state s) { return s <= item_state::runnable; }

struct item_slot {
  fiber_ctx ctx;
  item_state state = item_state::not_started;
  std::uint32_t waits_on = 0;   // barrier index while waiting
  std::uint32_t sub_group = 0;  // barrier index of the item's sub-group (1 + sub-group id)
};

struct barrier_count {
  std::size_t arrived = 0;
  std::size_t live = 0;  // items of the scope that have not returned
};

constexpr std::size_t none = SIZE_MAX;

// Contexts run on the pooled stacks ([0] the runner, [1 + i] item i) or on the thread's own stack.
constexpr std::size_t thread_stack = SIZE_MAX;

// What the sanitizers are told about the contexts of one executor. AddressSanitizer learns the
// stack of every switch. ThreadSanitizer has one fiber per pooled stack, and every switch orders
// what the context left did before what the next one does. A context that ends never returns from
// its first frames, which stay on its fiber's record of calls; making a fiber costs far more than
// running an item, so a stack's fiber serves many contexts and is made afresh only every so often,
// long before that record fills.
struct sanitizer_contexts {
#if defined(HOSTSYCL_ASAN)
  const void* thread_bottom = nullptr;
  std::size_t thread_size = 0;
#endif
#if defined(HOSTSYCL_TSAN)
  static constexpr std::uint32_t contexts_per_fiber = 512;
  void* thread_fiber = nullptr;
  std::vector<void*> fibers;
  std::vector<std::uint32_t> started;  // [k] contexts started on fibers[k]
  sanitizer_contexts() = default;
  sanitizer_contexts(const sanitizer_contexts&) = delete;
  sanitizer_contexts& operator=(const sanitizer_contexts&) = delete;
  ~sanitizer_contexts() {
    for (void* f : fibers)
      if (f) __tsan_destroy_fiber(f);
  }
  void reserve(std::size_t stacks) {
    if (fibers.size() < stacks) fibers.resize(stacks, nullptr), started.resize(stacks, 0);
  }
  // A context is about to start on stack k (never the running one; k below what was reserved).
  void starting(std::size_t k) {
    if (fibers[k] && ++started[k] < contexts_per_fiber) return;
    if (fibers[k]) __tsan_destroy_fiber(fibers[k]);
    fibers[k] = __tsan_create_fiber(0);
    started[k] = 0;
  }
#else
  void reserve(std::size_t) {}
  void starting(std::size_t) {}
#endif
};

struct nd_exec final : nd_exec_view {
  nd_worker_hooks hooks;
  std::size_t n = 1;  // items per group
  std::size_t sg = 1;  // items per sub-group
  std::vector<item_slot> items;
  std::vector<barrier_count> barriers;  // [0] the work-group, [1 + s] sub-group s
  std::vector<std::size_t> sub_group_items;  // [1 + s] items of sub-group s
  std::size_t cur = 0;                  // item being resumed or started
  std::size_t runner_item = 0;          // item running on the runner stack
  std::size_t to_stack = 0;             // the stack of the context in `to`
  fiber_ctx main_ctx;
  fiber_ctx runner_ctx;  // the runner waiting for the end of its group
  fiber_ctx abandoned;   // where a context that ends is "saved"
  std::exception_ptr error;
  fiber_stack_pool stacks;  // [0] the runner, [1 + i] item i
  // [i] where item i starts on stack 1 + i: the stack's top shifted by the item's cache colour.
  // Kept across groups and launches (pooled stacks never move).
  std::vector<char*> tops;
  sanitizer_contexts san;
  bool busy = false;
};

// Switches are made by the launcher's inlined jump unless the sanitizers must hear of each one.
#if defined(HOSTSYCL_ASAN) || defined(HOSTSYCL_TSAN)
constexpr bool jumps_inline = false;
#else
constexpr bool jumps_inline = inline_fiber_jumps;
#endif

// Decides the switch to context *to, which runs on stack k (or the thread's). The context being
// left is stored in *save when it will be resumed, and is abandoned (its stack free for reuse)
// when save is null.
inline void plan(nd_exec* ex, fiber_ctx* to, std::size_t k, fiber_ctx* save) {
  ex->to = to;
  ex->to_stack = k;
  ex->save = save ? save : &ex->abandoned;
}

// Makes the switch decided on.
inline void perform(nd_exec* ex) {
  fiber_ctx* const save = ex->save;
  fiber_ctx* const to = ex->to;
#if defined(HOSTSYCL_ASAN) || defined(HOSTSYCL_TSAN)
  const std::size_t k = ex->to_stack;
#endif
#if defined(HOSTSYCL_ASAN)
  void* fake_stack = nullptr;
  void** const keep = save == &ex->abandoned ? nullptr : &fake_stack;
  if (k == thread_stack)
    __sanitizer_start_switch_fiber(keep, ex->san.thread_bottom, ex->san.thread_size);
  else
    __sanitizer_start_switch_fiber(keep, ex->stacks.bottom(k), fiber_stack_pool::stack_size());
#endif
#if defined(HOSTSYCL_TSAN)
  __tsan_switch_to_fiber(k == thread_stack ? ex->san.thread_fiber : ex->san.fibers[k], 0);
#endif
  fiber_switch(save, to, static_cast<nd_exec_view*>(ex));
#if defined(HOSTSYCL_ASAN)
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
}

inline void jump(nd_exec* ex, fiber_ctx* to, std::size_t k, fiber_ctx* save) {
  plan(ex, to, k, save);
  perform(ex);
}

inline nd_exec* exec_of(void* arg) { return static_cast<nd_exec*>(static_cast<nd_exec_view*>(arg)); }

#if defined(HOSTSYCL_ASAN)
// A context that ends never returns from the frames of its last switch, so their red zones stay
// poisoned; the next fiber started on that stack clears them (they lie just below its entry frame)
// before its own frames take that memory.
__attribute__((noinline)) void forget_stale_frames(const void* bottom) {
  char* top = static_cast<char*>(__builtin_frame_address(0));
  char* lo = top - 64 * 1024;
  if (lo < static_cast<const char*>(bottom)) lo = static_cast<char*>(const_cast<void*>(bottom));
  __asan_unpoison_memory_region(lo, static_cast<std::size_t>(top - lo));
}
#endif

inline std::size_t stack_index(const nd_exec* ex, std::size_t item) {
  return item == ex->runner_item ? 0 : 1 + item;
}

// Stacks lie a multiple of the page size apart; shifting each top by a different number of
// cache lines keeps the hot tops of many fibers out of the same cache sets.
constexpr std::size_t colour_bytes(std::size_t item) { return ((item * 17) % 64) * 64; }
// Usable bytes below every item's top.
inline std::size_t item_stack_size() { return fiber_stack_pool::stack_size() - 63 * 64; }

// Maps the stacks of a group of n items and records where each item starts. Called before a
// group enters fiber mode, so that no later switch can fail.
void prepare_stacks(nd_exec* ex) {
  ex->stacks.bottom(ex->n);
  ex->san.reserve(1 + ex->n);
  for (std::size_t i = ex->tops.size(); i < ex->n; ++i)
    ex->tops.push_back(static_cast<char*>(ex->stacks.bottom(1 + i)) + fiber_stack_pool::stack_size() -
                       colour_bytes(i));
}

void item_entry(void* self);

inline std::size_t first_of_sub_group(const nd_exec* ex, std::size_t b) { return (b - 1) * ex->sg; }

void release(nd_exec* ex, std::size_t b) {
  ex->barriers[b].arrived = 0;
  std::size_t lo = 0, hi = ex->n;
  if (b != 0) {
    lo = first_of_sub_group(ex, b);
    hi = lo + ex->sub_group_items[b];
  }
  for (std::size_t i = lo; i < hi; ++i) {
    item_slot& s = ex->items[i];
    if (s.state == item_state::waiting && s.waits_on == b) s.state = item_state::runnable;
  }
}

inline void maybe_release(nd_exec* ex, std::size_t b) {
  const barrier_count& c = ex->barriers[b];
  if (c.arrived != 0 && c.arrived == c.live) [[unlikely]] release(ex, b);
}


// Item i has returned from the kernel (or will never start).
inline void retire(nd_exec* ex, std::size_t i) {
  ex->items[i].state = item_state::done;
  const std::size_t s = ex->items[i].sub_group;
  --ex->barriers[0].live;
  --ex->barriers[s].live;
  maybe_release(ex, 0);
  maybe_release(ex, s);
}

void abort_group(nd_exec* ex, std::exception_ptr e) {
  if (e && !ex->error) ex->error = std::move(e);
  if (ex->aborting) return;
  ex->aborting = true;
  for (std::size_t i = 0; i < ex->n; ++i) {
    item_slot& s = ex->items[i];
    if (s.state == item_state::waiting) s.state = item_state::runnable;
    else if (s.state == item_state::not_started) retire(ex, i);
  }
}

// The first item after `from` in cyclic order (ending with `from` itself) that can run, or none.
std::size_t next_runnable(const nd_exec* ex, std::size_t from) {
  std::size_t j = from;
  for (std::size_t step = 0; step < ex->n; ++step) {
    if (++j == ex->n) j = 0;
    if (can_run(ex->items[j].state)) return j;
  }
  return none;
}

// Items that wait at barriers of different scopes which can never all release: only a kernel whose
// items do not reach the same barriers gets here.
__attribute__((noinline)) std::size_t next_or_unwind_slow(nd_exec* ex, std::size_t from) {
  std::size_t j = next_runnable(ex, from);
  if (j == none) {
    abort_group(ex, std::make_exception_ptr(sycl::exception(
                        make_error_code(errc::invalid),
                        "work-items of a work-group wait at barriers that can never all be passed")));
    j = next_runnable(ex, from);
  }
  return j;
}

// Usually the very next item can run.
inline std::size_t next_or_unwind(nd_exec* ex, std::size_t from) {
  const std::size_t j = from + 1 == ex->n ? 0 : from + 1;
  if (can_run(ex->items[j].state)) [[likely]] return j;
  return next_or_unwind_slow(ex, from);
}

// Decides to start or resume item j, leaving the running context to *save (or abandoning it).
inline void plan_resume(nd_exec* ex, std::size_t j, fiber_ctx* save) {
  ex->cur = j;
  item_slot& s = ex->items[j];
  const std::size_t k = stack_index(ex, j);
  if (s.state == item_state::not_started) {
    ex->san.starting(k);
    s.ctx = fiber_make<&item_entry>(ex->tops[j], item_stack_size());
  }
  s.state = item_state::running;
  plan(ex, &s.ctx, k, save);
}

__attribute__((noinline)) void enter_fiber_mode(nd_exec* ex, std::size_t k) {
  prepare_stacks(ex);
  ex->fiber_mode = true;
  ex->runner_item = k;
  ex->aborting = false;
  // Items before k have returned, k runs, the others have not started.
  for (std::size_t i = 0; i < ex->n; ++i)
    ex->items[i].state = i < k ? item_state::done : item_state::not_started;
  ex->items[k].state = item_state::running;
  ex->barriers[0] = {0, ex->n - k};
  for (std::size_t b = 1, first = 0; b < ex->barriers.size(); ++b, first += ex->sg) {
    const std::size_t end = first + ex->sub_group_items[b];
    ex->barriers[b] = {0, end <= k ? 0 : (first >= k ? end - first : end - k)};
  }
}

// The runner's item has left the kernel: waits until every other item of the group has, then
// returns to plain mode. Returns false when the group was unwound.
bool runner_finish_item(nd_exec* ex) {
  retire(ex, ex->runner_item);
  if (ex->barriers[0].live != 0) {
    plan_resume(ex, next_or_unwind(ex, ex->runner_item), &ex->runner_ctx);
    perform(ex);
    // Resumed by the last item of the group.
  }
  ex->fiber_mode = false;
  const bool ok = !ex->aborting;
  ex->aborting = false;
  return ok;
}

// A fiber's first frame. The item's run (hooks.run_item) never comes back here: it ends in
// nd_item_finish and a switch, so no frame below the kernel is ever returned into after a switch.
void item_entry(void* self) {
#if defined(HOSTSYCL_ASAN)
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
  nd_exec* ex = exec_of(self);
  const std::size_t i = ex->cur;
#if defined(HOSTSYCL_ASAN)
  forget_stale_frames(ex->stacks.bottom(stack_index(ex, i)));
#endif
  ex->hooks.run_item(ex->hooks.self, i);
  __builtin_unreachable();
}

void runner_entry(void* self) {
  nd_exec* ex = exec_of(self);
#if defined(HOSTSYCL_ASAN)
  __sanitizer_finish_switch_fiber(nullptr, &ex->san.thread_bottom, &ex->san.thread_size);
  forget_stale_frames(ex->stacks.bottom(0));
#endif
  try {
    ex->hooks.run_loop(ex->hooks.self, ex);
  } catch (const group_abort&) {
  } catch (...) {
    if (ex->fiber_mode) abort_group(ex, std::current_exception());
    else if (!ex->error) ex->error = std::current_exception();
  }
  if (ex->fiber_mode) {
    // The runner's item left the kernel by an exception while its group ran in fiber mode.
    abort_group(ex, nullptr);
    runner_finish_item(ex);
  }
  jump(ex, &ex->main_ctx, thread_stack, nullptr);
  __builtin_unreachable();
}

// The general forms of nd_barrier_arrive and nd_item_finish.
__attribute__((noinline)) bool barrier_arrive(nd_exec* ex, std::size_t item, bool sub_group_scope) {
  if (ex->aborting) throw group_abort{};
  item_slot& s = ex->items[item];
  std::uint32_t b = 0;
  if (sub_group_scope) {
    b = s.sub_group;
    if (ex->sub_group_items[b] == 1) return false;  // a sub-group of one item
  }
  if (!ex->fiber_mode) [[unlikely]] enter_fiber_mode(ex, item);
  s.state = item_state::waiting;
  s.waits_on = b;
  barrier_count& c = ex->barriers[b];
  if (++c.arrived == c.live) [[unlikely]] release(ex, b);
  const std::size_t j = next_or_unwind(ex, item);
  if (j == item) {
    s.state = item_state::running;
    return false;
  }
  plan_resume(ex, j, &s.ctx);
  return true;
}

__attribute__((noinline)) void item_finish(nd_exec* ex, std::size_t item, std::exception_ptr* error) noexcept {
  if (error && *error) [[unlikely]] {
    try {
      std::rethrow_exception(std::exchange(*error, nullptr));
    } catch (const group_abort&) {
    } catch (...) {
      abort_group(ex, std::current_exception());
    }
  }
  retire(ex, item);
  if (ex->barriers[0].live == 0) [[unlikely]] {
    // The last item of the group: back to the runner, which waits in runner_finish_item.
    plan(ex, &ex->runner_ctx, 0, nullptr);
  } else {
    plan_resume(ex, next_or_unwind(ex, item), nullptr);
  }
}

// The next item in cyclic order.
inline std::size_t after(const nd_exec* ex, std::size_t item) { return item + 1 == ex->n ? 0 : item + 1; }


thread_local std::unique_ptr<nd_exec> tl_exec;

}  // namespace

std::exception_ptr nd_run_worker(const nd_worker_hooks& hooks) noexcept {
  std::unique_ptr<nd_exec> nested;
  nd_exec* ex = nullptr;
  try {
    if (!tl_exec) tl_exec = std::make_unique<nd_exec>();
    ex = tl_exec.get();
    if (ex->busy) {
      // A launch from inside a kernel running on this thread: a separate executor.
      nested = std::make_unique<nd_exec>();
      ex = nested.get();
    }
    ex->hooks = hooks;
    ex->n = hooks.group_items == 0 ? 1 : hooks.group_items;
    ex->sg = hooks.sub_group_size == 0 || hooks.sub_group_size > ex->n ? ex->n : hooks.sub_group_size;
    const std::size_t sub_groups = (ex->n + ex->sg - 1) / ex->sg;
    ex->items.assign(ex->n, item_slot{});
    ex->barriers.assign(1 + sub_groups, barrier_count{});
    ex->sub_group_items.assign(1 + sub_groups, 0);
    for (std::size_t i = 0, s = 1, k = 0; i < ex->n; ++i) {
      ex->items[i].sub_group = static_cast<std::uint32_t>(s);
      ++ex->sub_group_items[s];
      if (++k == ex->sg) k = 0, ++s;
    }
    ex->fiber_mode = false;
    ex->aborting = false;
    ex->error = nullptr;
    const std::size_t size = fiber_stack_pool::stack_size();
    char* top = static_cast<char*>(ex->stacks.bottom(0)) + size;
#if defined(HOSTSYCL_TSAN)
    ex->san.thread_fiber = __tsan_get_current_fiber();
#endif
    ex->san.reserve(1);
    ex->san.starting(0);
    ex->inline_switch = jumps_inline;
    ex->busy = true;
    fiber_ctx runner = fiber_make<&runner_entry>(top, size);
    jump(ex, &runner, 0, &ex->main_ctx);
    ex->busy = false;
    return std::move(ex->error);
  } catch (...) {
    if (ex) ex->busy = false;
    return std::current_exception();
  }
}

// Both take a short way in the usual case, in which an item of a group in fiber mode arrives at a
// work-group barrier or returns, the barrier does not release, and the next item can run. That way
// calls nothing, so it saves no registers.
bool nd_barrier_arrive(nd_exec_view* view, std::size_t item, bool sub_group_scope) {
  nd_exec* ex = static_cast<nd_exec*>(view);
  if (sub_group_scope || !ex->fiber_mode || ex->aborting) return barrier_arrive(ex, item, sub_group_scope);
  barrier_count& c = ex->barriers[0];
  const std::size_t j = after(ex, item);
  if (c.arrived + 1 == c.live || !can_run(ex->items[j].state)) return barrier_arrive(ex, item, false);
  ++c.arrived;
  item_slot& s = ex->items[item];
  s.state = item_state::waiting;
  s.waits_on = 0;
  plan_resume(ex, j, &s.ctx);
  return true;
}

void nd_item_finish(nd_exec_view* view, std::size_t item, std::exception_ptr* error) noexcept {
  nd_exec* ex = static_cast<nd_exec*>(view);
  item_slot& s = ex->items[item];
  const barrier_count& g = ex->barriers[0];
  const barrier_count& sg = ex->barriers[s.sub_group];
  const std::size_t j = after(ex, item);
  // Leaving a scope releases its barrier when every other live item of it waits there.
  const bool releases = (g.arrived != 0 && g.arrived + 1 == g.live) || (sg.arrived != 0 && sg.arrived + 1 == sg.live);
  if ((error && *error) || releases || g.live == 1 || !can_run(ex->items[j].state)) return item_finish(ex, item, error);
  s.state = item_state::done;
  --ex->barriers[0].live;
  --ex->barriers[s.sub_group].live;
  plan_resume(ex, j, nullptr);
}

void nd_switch(nd_exec_view* view) noexcept { perform(static_cast<nd_exec*>(view)); }

void nd_unwind_item() { throw group_abort{}; }

void nd_runner_item_done(nd_exec_view* view) {
  auto* ex = static_cast<nd_exec*>(view);
  if (!runner_finish_item(ex)) throw group_abort{};
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
