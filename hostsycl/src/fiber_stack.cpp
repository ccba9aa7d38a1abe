// Fiber stacks: mmap'ed slabs of stacks separated by guard pages, the fault handler that tells a
// guard hit from any other fault, and the measure of the deepest stack use.
#include "fiber_stack.hpp"

#include <sycl/detail/namespace.hpp>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <hostsycl/control.hpp>
#include <sycl/detail/sanitizers.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

namespace {

constexpr std::size_t kStacksPerSlab = 32;
constexpr unsigned char kUnusedByte = 0xA5;  // fills stacks while their use is measured

std::size_t page_size() noexcept {
  static const std::size_t p = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return p;
}

// A size in bytes with an optional binary suffix K or M; 0 when malformed.
std::size_t parse_bytes(const char* text) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text) return 0;
  unsigned long long scale = 1;
  if (*end == 'K' || *end == 'k') scale = 1024, ++end;
  else if (*end == 'M' || *end == 'm') scale = 1024 * 1024, ++end;
  if (*end != '\0' || v > (1ull << 40) / scale) return 0;
  return static_cast<std::size_t>(v * scale);
}

constexpr std::size_t default_stack_size() {
#if defined(HOSTSYCL_ASAN) || defined(HOSTSYCL_TSAN)
  return 1024 * 1024;
#else
  return 32 * 1024;
#endif
}

constexpr std::size_t kMinStackSize = 16 * 1024;
constexpr std::size_t kMaxStackSize = std::size_t{256} << 20;

std::size_t configured_stack_size() {
  std::size_t size = default_stack_size();
  if (const char* text = std::getenv("HOSTSYCL_STACK_SIZE"); text && *text) {
    const std::size_t v = parse_bytes(text);
    if (v >= kMinStackSize && v <= kMaxStackSize)
      size = v;
    else
      std::fprintf(stderr, "hostsycl: HOSTSYCL_STACK_SIZE ignored: '%s' is not a size from 16K to 256M\n", text);
  }
  const std::size_t p = page_size();
  return (size + p - 1) / p * p;
}

// HOSTSYCL_STACK_USE_LIMIT: stacks are filled with a pattern when mapped, and a process whose
// deepest fiber stack use went beyond the limit reports it and fails when it ends.
std::size_t configured_use_limit() {
  const char* text = std::getenv("HOSTSYCL_STACK_USE_LIMIT");
  if (!text || !*text) return 0;
  const std::size_t v = parse_bytes(text);
  if (v == 0) std::fprintf(stderr, "hostsycl: HOSTSYCL_STACK_USE_LIMIT ignored: '%s' is not a size\n", text);
  return v;
}

struct stack_settings {
  std::size_t size = configured_stack_size();
  std::size_t use_limit = configured_use_limit();
};

const stack_settings& settings() {
  static const stack_settings s;
  return s;
}

// Every live slab, for the fault handler (which reads it without locks) and the use measure.
// Slots are claimed under the mutex and freed by clearing base; a slab that finds no slot still
// works, but a guard hit in it is reported as a plain fault.
struct slab_slot {
  std::atomic<char*> base{nullptr};
  std::atomic<std::size_t> bytes{0};
};
constexpr std::size_t kSlabSlots = 4096;
slab_slot g_slabs[kSlabSlots];
std::mutex g_slabs_mutex;
std::atomic<std::size_t> g_deepest_ended{0};  // deepest use seen in slabs already unmapped

void register_slab(char* base, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(g_slabs_mutex);
  for (slab_slot& s : g_slabs) {
    if (s.base.load(std::memory_order_relaxed) == nullptr) {
      s.bytes.store(bytes, std::memory_order_relaxed);
      s.base.store(base, std::memory_order_release);
      return;
    }
  }
}

void unregister_slab(char* base) {
  std::lock_guard<std::mutex> lock(g_slabs_mutex);
  for (slab_slot& s : g_slabs)
    if (s.base.load(std::memory_order_relaxed) == base) s.base.store(nullptr, std::memory_order_release);
}

std::size_t stride() { return page_size() + settings().size; }

// The deepest use of the stacks of one slab: the bytes from a stack's top down to its lowest byte
// that no longer holds the fill pattern.
std::size_t deepest_use(const char* base, std::size_t bytes) {
  const std::size_t size = settings().size;
  std::size_t deepest = 0;
  for (const char* stack = base + page_size(); stack < base + bytes; stack += stride()) {
    std::size_t untouched = 0;
    while (untouched < size && static_cast<unsigned char>(stack[untouched]) == kUnusedByte) ++untouched;
    deepest = std::max(deepest, size - untouched);
  }
  return deepest;
}

// --- Guard hits ------------------------------------------------------------------------------

struct sigaction g_previous_segv;

bool in_guard(const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const std::size_t guard = page_size();
  for (const slab_slot& s : g_slabs) {
    const auto base = reinterpret_cast<std::uintptr_t>(s.base.load(std::memory_order_acquire));
    if (base == 0 || a < base || a - base >= s.bytes.load(std::memory_order_relaxed)) continue;
    return (a - base) % stride() < guard;
  }
  return false;
}

// Appends the decimal digits of v to buf at *n (async-signal-safe).
void append_number(char* buf, std::size_t* n, std::size_t v) {
  char digits[24];
  std::size_t k = 0;
  do digits[k++] = static_cast<char>('0' + v % 10), v /= 10;
  while (v != 0);
  while (k > 0) buf[(*n)++] = digits[--k];
}

void append_text(char* buf, std::size_t* n, const char* text) {
  while (*text) buf[(*n)++] = *text++;
}

void on_segv(int sig, siginfo_t* info, void* context) {
  if (in_guard(info->si_addr)) {
    char text[320];
    std::size_t n = 0;
    append_text(text, &n, "hostsycl: work-item stack overflow: a work-item of an nd-range kernel used more than its ");
    append_number(text, &n, settings().size);
    append_text(text, &n, "-byte fiber stack; set the environment variable HOSTSYCL_STACK_SIZE (bytes, e.g. ");
    append_number(text, &n, settings().size * 4);
    append_text(text, &n, ") to raise it\n");
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, n);
    signal(SIGSEGV, SIG_DFL);  // the fault repeats on return and ends the process
    return;
  }
  if (g_previous_segv.sa_flags & SA_SIGINFO) {
    g_previous_segv.sa_sigaction(sig, info, context);
  } else if (g_previous_segv.sa_handler != SIG_DFL && g_previous_segv.sa_handler != SIG_IGN) {
    g_previous_segv.sa_handler(sig);
  } else {
    signal(SIGSEGV, SIG_DFL);
  }
}

void install_fault_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &on_segv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_previous_segv);
  });
}

// The handler runs on an alternate stack: the overflowing one has no room left. A thread that has
// none gets one while it has fiber stacks.
struct alternate_signal_stack {
  void* memory = nullptr;
  std::size_t bytes = 0;
  alternate_signal_stack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    bytes = std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(SIGSTKSZ));
    memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      memory = nullptr;
      throw std::bad_alloc();
    }
    stack_t s;
    s.ss_sp = memory;
    s.ss_size = bytes;
    s.ss_flags = 0;
    if (sigaltstack(&s, nullptr) != 0) {
      munmap(memory, bytes);
      memory = nullptr;
      throw std::bad_alloc();
    }
  }
  alternate_signal_stack(const alternate_signal_stack&) = delete;
  alternate_signal_stack& operator=(const alternate_signal_stack&) = delete;
  ~alternate_signal_stack() {
    if (!memory) return;
    stack_t s;
    s.ss_sp = nullptr;
    s.ss_size = 0;
    s.ss_flags = SS_DISABLE;
    sigaltstack(&s, nullptr);
    munmap(memory, bytes);
  }
};

void ensure_alternate_signal_stack() { thread_local alternate_signal_stack stack; }

// --- The use limit ---------------------------------------------------------------------------

std::size_t deepest_use_now() {
  std::size_t deepest = g_deepest_ended.load();
  std::lock_guard<std::mutex> lock(g_slabs_mutex);
  for (const slab_slot& s : g_slabs)
    if (char* base = s.base.load(std::memory_order_acquire)) deepest = std::max(deepest, deepest_use(base, s.bytes));
  return deepest;
}

void check_use_limit_at_exit() {
  const std::size_t deepest = deepest_use_now();
  if (deepest <= settings().use_limit) return;
  std::fprintf(stderr,
               "hostsycl: the deepest work-item stack use was %zu bytes, beyond HOSTSYCL_STACK_USE_LIMIT=%zu "
               "(fiber stacks of %zu bytes)\n",
               deepest, settings().use_limit, settings().size);
  std::fflush(stderr);
  _exit(1);
}

[[maybe_unused]] const bool use_limit_checked_at_exit = settings().use_limit != 0 && std::atexit(&check_use_limit_at_exit) == 0;

}  // namespace

std::size_t fiber_stack_pool::stack_size() noexcept { return settings().size; }

fiber_stack_pool::~fiber_stack_pool() {
  for (const slab& s : slabs_) {
    char* base = static_cast<char*>(s.base);
    if (settings().use_limit != 0) {
      const std::size_t used = deepest_use(base, s.bytes);
      std::size_t seen = g_deepest_ended.load();
      while (used > seen && !g_deepest_ended.compare_exchange_weak(seen, used)) {
      }
    }
    unregister_slab(base);
    munmap(s.base, s.bytes);
  }
}

void fiber_stack_pool::grow(std::size_t count) {
  install_fault_handler();
  ensure_alternate_signal_stack();
  const std::size_t guard = page_size();
  const std::size_t step = stride();
  while (stacks_.size() < count) {
    const std::size_t bytes = step * kStacksPerSlab;
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    char* p = static_cast<char*>(base);
    // Stacks grow downwards: the guard page sits below each stack.
    for (std::size_t k = 0; k < kStacksPerSlab; ++k) {
      if (mprotect(p + k * step, guard, PROT_NONE) != 0) {
        munmap(base, bytes);
        throw std::bad_alloc();
      }
    }
    if (settings().use_limit != 0)
      for (std::size_t k = 0; k < kStacksPerSlab; ++k) std::memset(p + k * step + guard, kUnusedByte, settings().size);
    register_slab(p, bytes);
    slabs_.push_back({base, bytes});
    for (std::size_t k = 0; k < kStacksPerSlab; ++k) stacks_.push_back(p + k * step + guard);
  }
}

HOSTSYCL_NAMESPACE_END  // sycl::detail

HOSTSYCL_NAMESPACE_BEGIN(hostsycl, control)

std::size_t fiber_stack_size() { return sycl::detail::fiber_stack_pool::stack_size(); }

std::size_t deepest_fiber_stack_use() {
  return sycl::detail::settings().use_limit != 0 ? sycl::detail::deepest_use_now() : 0;
}

HOSTSYCL_NAMESPACE_END  // hostsycl::control
