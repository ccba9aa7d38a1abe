#pragma once
// Execution of parallel_for with reductions, over a range or an nd-range.
//
// The work items are cut into fixed chunks: reduction_chunk_items consecutive items (in linear
// order) of a range, or as many consecutive work-groups of an nd-range as make up about that many
// items. Each chunk is run by one thread with fresh reducers and leaves one partial result per
// reduction; the launching thread then folds the partials in chunk order and combines the total
// with each variable. The outcome is the same for every team size.
#include <atomic>
#include <cstddef>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <sycl/detail/namespace.hpp>
#include <sycl/detail/nd_geometry.hpp>
#include <sycl/detail/nd_launch.hpp>
#include <sycl/detail/work_pool.hpp>
#include <sycl/exception.hpp>
#include <sycl/handler.hpp>
#include <sycl/id.hpp>
#include <sycl/item.hpp>
#include <sycl/nd_item.hpp>
#include <sycl/nd_range.hpp>
#include <sycl/range.hpp>
#include <sycl/reduction.hpp>

HOSTSYCL_NAMESPACE_BEGIN(sycl, detail)

inline constexpr std::size_t reduction_chunk_items = 4096;

template <typename Desc>
struct desc_traits;
template <typename T, typename Op>
struct desc_traits<reduction_desc<T, Op>> {
  using value_type = T;
  using reducer_type = reducer<T, Op>;
};

// The reducers of one chunk, one per reduction.
template <typename... Descs>
struct reducer_set {
  std::tuple<typename desc_traits<Descs>::reducer_type...> reducers;
  // Each reducer is built in place from its reduction (reducers cannot be copied or moved).
  explicit reducer_set(const std::tuple<Descs...>& descs)
      : reducers(std::make_from_tuple<std::tuple<typename desc_traits<Descs>::reducer_type...>>(descs)) {}
  void reset() {
    std::apply([](auto&... r) { (r.detail_reset(), ...); }, reducers);
  }
  std::tuple<typename desc_traits<Descs>::value_type...> values() const {
    return std::apply([](const auto&... r) { return std::make_tuple(r.detail_value()...); }, reducers);
  }
};

template <typename Kernel, typename Item, typename... Reducers>
inline void call_with_reducers(const Kernel& k, const Item& it, std::tuple<Reducers...>& reducers) {
  std::apply([&](Reducers&... r) { k(it, r...); }, reducers);
}

// Folds the chunks' partials in chunk order and stores the results in the variables.
template <typename... Descs, std::size_t... I>
void finish_reductions(const std::tuple<Descs...>& descs,
                       const std::vector<std::tuple<typename desc_traits<Descs>::value_type...>>& partials,
                       std::index_sequence<I...>) {
  auto finish_one = [&](const auto& desc, auto index) {
    constexpr std::size_t i = decltype(index)::value;
    auto total = desc.identity;
    for (const auto& p : partials) total = desc.op(total, std::get<i>(p));
    *desc.target = desc.initialize_to_identity ? total : desc.op(*desc.target, total);
  };
  (finish_one(std::get<I>(descs), std::integral_constant<std::size_t, I>{}), ...);
}

template <typename... Descs>
void check_reduction_targets(const std::tuple<Descs...>& descs) {
  std::apply(
      [](const auto&... s) {
        if (((s.target == nullptr || s.count == 0) || ...))
          throw exception(make_error_code(errc::invalid), "reduction: the variable is null or empty");
      },
      descs);
}

template <int D, typename Kernel, typename... Descs>
void reduce_over_range(const range<D>& r, const Kernel& k, const std::tuple<Descs...>& descs) {
  using values_t = std::tuple<typename desc_traits<Descs>::value_type...>;
  const std::size_t total = r.size();
  const std::size_t chunks = (total + reduction_chunk_items - 1) / reduction_chunk_items;
  std::vector<values_t> partials(chunks);
  auto run_chunk = [&](reducer_set<Descs...>& set, std::size_t c) {
    set.reset();
    const std::size_t end = total - c * reduction_chunk_items < reduction_chunk_items
                                ? total
                                : (c + 1) * reduction_chunk_items;
    for (std::size_t l = c * reduction_chunk_items; l < end; ++l) {
      const id<D> i = delinearize(l, r);
      if constexpr (std::is_invocable_v<const Kernel&, item<D>, typename desc_traits<Descs>::reducer_type&...>)
        call_with_reducers(k, item<D>::detail_make(i, r), set.reducers);
      else
        call_with_reducers(k, i, set.reducers);
    }
    partials[c] = set.values();
  };
  const std::size_t threads = chunks < 2 ? 1 : launch_participants();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&](std::size_t) noexcept -> std::exception_ptr {
    try {
      reducer_set<Descs...> set(descs);
      while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) break;
        run_chunk(set, c);
      }
      return nullptr;
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      return std::current_exception();
    }
  };
  const std::exception_ptr failure = run_on_participants(threads, work);
  if (failure) std::rethrow_exception(failure);
  finish_reductions(descs, partials, std::index_sequence_for<Descs...>{});
}

// One thread's kernel copy with its reducers; a chunk's partials go to partials[chunk].
template <int D, typename Kernel, typename... Descs>
struct nd_reduction_body {
  Kernel k;
  reducer_set<Descs...> set;
  std::vector<std::tuple<typename desc_traits<Descs>::value_type...>>* partials;

  void operator()(const nd_item<D>& it) { call_with_reducers(k, it, set.reducers); }
  void begin_chunk(std::size_t) { set.reset(); }
  void end_chunk(std::size_t c) { (*partials)[c] = set.values(); }
};

template <int D, typename Kernel, typename... Descs>
void reduce_over_nd_range(handler& cgh, const nd_range<D>& r, const Kernel& k, const std::tuple<Descs...>& descs) {
  using values_t = std::tuple<typename desc_traits<Descs>::value_type...>;
  const std::size_t group_items = r.get_local_range().size();
  const std::size_t groups = r.get_group_range().size();
  const std::size_t chunk_groups = group_items >= reduction_chunk_items ? 1 : reduction_chunk_items / group_items;
  std::vector<values_t> partials((groups + chunk_groups - 1) / chunk_groups);
  nd_execute(cgh, r, chunk_groups, [&] {
    return nd_reduction_body<D, Kernel, Descs...>{k, reducer_set<Descs...>(descs), &partials};
  });
  finish_reductions(descs, partials, std::index_sequence_for<Descs...>{});
}

template <typename Tuple, std::size_t... I>
auto leading(Tuple&& t, std::index_sequence<I...>) {
  return std::make_tuple(std::get<I>(t)...);
}

template <typename Range, typename... Rest>
void launch_reductions(handler& cgh, const Range& r, Rest&&... rest) {
  constexpr std::size_t n = sizeof...(Rest) - 1;
  auto all = std::forward_as_tuple(rest...);
  const auto& kernel = std::get<n>(all);
  const auto descs = leading(all, std::make_index_sequence<n>{});
  check_reduction_targets(descs);
  if constexpr (std::is_same_v<Range, nd_range<1>> || std::is_same_v<Range, nd_range<2>> ||
                std::is_same_v<Range, nd_range<3>>)
    reduce_over_nd_range(cgh, r, kernel, descs);
  else
    reduce_over_range(r, kernel, descs);
}

HOSTSYCL_NAMESPACE_END  // sycl::detail
