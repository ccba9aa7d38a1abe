// The rendering of a batch: footprints, the host's running sums, the rocks' bases and the two
// stampings sized by the sums.
#include "debris/debris_simulation.hpp"
#include "debris/particle_render.hpp"
#include "debris/rounded_rock.hpp"
#include "debris/sharp_rock.hpp"
#include "runtime/stencil_launcher.hpp"

namespace debris {

// A batch always renders from slot 0 as sharp rocks, using the two warp tables the constructor
// filled.
void Debris::render(std::uint32_t count) {
    prepare_rocks(count);
    render_sharp(noise_a, noise_b, count, 0);
}

// This runs three stages in order. Footprints come first. Then come the running sums of their
// items, worked out on the host. Last come the rocks' bases, which need the pixel_size set in the
// first stage.
void Debris::prepare_rocks(std::uint32_t count) {
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor ren(ren_particles, cgh, sycl::read_write);
        sycl::accessor pos(pos_particles, cgh, sycl::read_only);
        sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
        // ren is read_write because set_footprint keeps start_pos and the other fields it does not
        // set. A rock of extent t = 2 counts (3·2+1)² = 49 items.
        cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
            ParticleRen r = ren[i];
            set_footprint(ctx[0], pos[i], r);
            ren[i] = r;
        });
    });

    {
        // The host accessors wait for the footprint kernel. Closing this block releases both
        // buffers before the bases' kernel is queued.
        sycl::host_accessor<ParticleRen, 1, sycl::access_mode::read> ren(ren_particles);
        sycl::host_accessor<prefix_work::sum_t, 1, sycl::access_mode::write> sums(pixel_prefix);
        // count never exceeds batch_size, so this 4 KiB stack array always holds the whole batch.
        std::uint32_t counts[batch_size];
        for (std::uint32_t i = 0; i < count; ++i) counts[i] = ren[i].pixel_count;
        // Item counts of 49, 0, 16 give running sums of 49, 49, 65.
        prefix_work::inclusive_sums(counts, count, &sums[0]);
    }

    const float scale = height_scale_of(params);
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor ren(ren_particles, cgh, sycl::read_write);
        sycl::accessor h(heights, cgh, sycl::read_only);
        sycl::accessor ctx(context_buffer, cgh, sycl::read_only);
        cgh.parallel_for(sycl::range<1>(count), [=](sycl::id<1> i) {
            ParticleRen r = ren[i];
            set_rock_base(ctx[0], scale, stencil::cells_of(h), r);
            ren[i] = r;
        });
    });
}

// The one-element buffer wraps the local `amount`. Its destruction at the closing brace waits for
// the single task and writes back, so the return sees the computed span.
WorkAmount Debris::calculate_work_amount(std::uint32_t n, std::uint32_t first) {
    WorkAmount amount{0, 0};
    {
        sycl::buffer<WorkAmount, 1> result(&amount, sycl::range<1>(1));
        queue->submit([&](sycl::handler& cgh) {
            sycl::accessor sums(pixel_prefix, cgh, sycl::read_only);
            sycl::accessor out(result, cgh, sycl::write_only, sycl::no_init);
            cgh.single_task([=] {
                // With running sums 49, 49, 65, the range first = 0, n = 3 needs 65 items, with
                // none before them.
                out[0] = prefix_work::span_of(stencil::cells_of(sums), first, n);
            });
        });
    }
    return amount;
}

namespace {

// Submits one work item per counted pixel of particles first to first + n - 1 (none when they have
// no pixels). `with_accessors(cgh)` declares what the stamping reads besides the common inputs and
// returns the item's arithmetic, called with the item's pixel, its particle's record, the index of
// the particle within the range and the stamp's targets.
template <class WithAccessors>
void submit_stamping(Debris& d, sycl::buffer<float, 2>& table_a, sycl::buffer<float, 2>& table_b, std::uint32_t n,
                     std::uint32_t first, const WorkAmount& amount, WithAccessors with_accessors) {
    // A range with no counted pixels launches nothing.
    if (amount.count == 0) return;
    const float scale = height_scale_of(d.params);
    // Both tables are indexed with table_a's column count, so they must share a shape.
    const std::uint64_t columns = table_a.get_range()[1];
    const std::uint64_t grid = d.params.grid_size;
    d.queue->submit([&](sycl::handler& cgh) {
        sycl::accessor sums(d.pixel_prefix, cgh, sycl::read_only);
        sycl::accessor ren(d.ren_particles, cgh, sycl::read_only);
        sycl::accessor na(table_a, cgh, sycl::read_only);
        sycl::accessor nb(table_b, cgh, sycl::read_only);
        sycl::accessor h(d.heights, cgh, sycl::read_write);
        sycl::accessor g(d.debris, cgh, sycl::read_write);
        // Called inside the command group, so the stamping's extra accessors register on this
        // handler; the returned lambda holds them by value.
        const auto stamp_item = with_accessors(cgh);
        cgh.parallel_for(sycl::range<1>(amount.count), [=](sycl::id<1> i) {
            const ParticleRen* r = stencil::cells_of(ren);
            // The flat item index is mapped back through the running sums to its pixel and its
            // particle. That particle's slot is absolute, counting from 0, not from first.
            const RockPixel q = rock_pixel(stencil::cells_of(sums), r, first, n, amount.offset, i[0], scale);
            const StampTargets to{stencil::cells_of(na), stencil::cells_of(nb), columns,
                                  stencil::cells_of(h),  stencil::cells_of(g),  grid};
            // The third argument is the particle's position within the range, which indexes
            // per-range arrays of n entries such as rocks_a.
            stamp_item(q, r[q.particle], q.particle - first, to);
        });
    });
}

}  // namespace

void Debris::render_sharp(sycl::buffer<float, 2>& table_a, sycl::buffer<float, 2>& table_b, std::uint32_t n,
                          std::uint32_t first) {
    // The span is read back before anything else is queued, because it sizes the stamping launch.
    const WorkAmount amount = calculate_work_amount(n, first);
    // These buffers are local, so their destruction at return waits for the stamping kernel that
    // reads them.
    sycl::buffer<SharpRock, 1> rocks_a{sycl::range<1>(n)};
    sycl::buffer<SharpRock, 1> rocks_b{sycl::range<1>(n)};
    queue->submit([&](sycl::handler& cgh) {
        sycl::accessor a(rocks_a, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor b(rocks_b, cgh, sycl::write_only, sycl::no_init);
        sycl::accessor ren(ren_particles, cgh, sycl::read_only);
        cgh.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) {
            SharpRock ra, rb;
            // Each particle's pair of rock shapes depends only on its random_id.
            init_rock_pair(ren[first + i[0]].random_id, ra, rb);
            a[i] = ra;
            b[i] = rb;
        });
    });
    submit_stamping(*this, table_a, table_b, n, first, amount, [&](sycl::handler& cgh) {
        sycl::accessor a(rocks_a, cgh, sycl::read_only);
        sycl::accessor b(rocks_b, cgh, sycl::read_only);
        return [=](const RockPixel& q, const ParticleRen& r, std::size_t k, const StampTargets& to) {
            stamp_sharp_pixel(q, r, a[k], b[k], to);
        };
    });
}

// Rounded rocks need no per-rock tables; the stamp takes the height scale instead.
void Debris::render_rounded(sycl::buffer<float, 2>& table_a, sycl::buffer<float, 2>& table_b, std::uint32_t n,
                            std::uint32_t first) {
    const WorkAmount amount = calculate_work_amount(n, first);
    const float scale = height_scale_of(params);
    submit_stamping(*this, table_a, table_b, n, first, amount, [&](sycl::handler&) {
        return [=](const RockPixel& q, const ParticleRen& r, std::size_t, const StampTargets& to) {
            stamp_rounded_pixel(q, r, scale, to);
        };
    });
}

}  // namespace debris
