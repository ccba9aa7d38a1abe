// Normals, the cleared photon map and the diffuse term, bit for bit against the stencil written
// out here in its own order of operations; and the sizes of the ray buffers.
#include "lighting/lighting_reference.hpp"
#include "lighting/lighting_sycl.hpp"
#include "runtime/host_callbacks.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using lighting::Parameters;
using Normal = sycl::vec<float, 3>;

// Checks that the lighting object's normals, cleared photon map and diffuse term match a stencil
// written out here, bit for bit, and that its direction buffers have the expected sizes.
// shade_surface runs one LightingSYCL shading pass over a grid that grid() builds, then reads back
// the object's normals and photon_map buffers. Each case compares every cell with expected_normal
// and expected_diffuse, then runs its own Check of consequences that can be worked by hand. A
// second test compares the bare kernel with lighting::reference at two OpenMP thread counts. A
// third test checks ambient_direction_capacity against icosphere vertex counts.
struct Vec3 {
    float x, y, z;
};

// Bit patterns tell +0 from -0, which the diffuse clamp and the stencil comparison both depend on.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The unit vector of v: v / |v|, or 0 for no length.
Vec3 unit(float vx, float vy, float vz) {
    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
    // A zero-length vector returns (0,0,0) instead of dividing by zero, which would give NaN; the
    // "terrain size 0" case relies on this.
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {vx / length, vy / length, vz / length};
}

// The normal of cell (y, x) as the stencil defines it: 3-10-3 differences over the clamped
// neighbours, scaled by (-height_scale, height_scale, 32 terrain_size / width).
Vec3 expected_normal(const std::vector<float>& h, const Parameters& p, int y, int x) {
    // At a border the clamped neighbour is the cell itself, so the difference spans one cell
    // instead of two and the gradient halves. With width 1, xm == xp and gx is 0.
    const int xm = std::max(x - 1, 0), xp = std::min(x + 1, p.width - 1);
    const int ym = std::max(y - 1, 0), yp = std::min(y + 1, p.height - 1);
    const auto H = [&](int r, int c) { return h[static_cast<std::size_t>(r) * p.width + c]; };
    // The weights 3+10+3 sum to 16. On the x ramp of 0.5 per cell, an interior difference is 1.0,
    // so gx = 16, and with height_scale 2 the x component is -32; at a border gx = 8, giving -16.
    const float gx = 3.0f * (H(ym, xp) - H(ym, xm)) + 10.0f * (H(y, xp) - H(y, xm)) + 3.0f * (H(yp, xp) - H(yp, xm));
    // The row above minus the row below, so heights rising with y give a negative gy and a
    // negative y component.
    const float gy = 3.0f * (H(ym, xm) - H(yp, xm)) + 10.0f * (H(ym, x) - H(yp, x)) + 3.0f * (H(ym, xp) - H(yp, xp));
    // For the ramps, 32 * 6 / 6 and 32 * 4 / 4 both give a z component of 32 before normalising.
    return unit(gx * -p.height_scale, gy * p.height_scale, (p.terrain_size * 32.0f) / static_cast<float>(p.width));
}

float expected_diffuse(const Vec3& n, const Parameters& p) {
    // sun_direction is not normalised, so a sun of length 2 on flat ground gives 2. The ternary
    // returns +0 for any dot product that is not positive, so no -0 reaches the output.
    const float d = n.x * p.sun_direction[0] + n.y * p.sun_direction[1] + n.z * p.sun_direction[2];
    return d > 0.0f ? d : 0.0f;
}

// With the intensities, colour and multiplier all set to 1 and the sun enabled, each case compares
// the diffuse output with the bare clamped dot product.
Parameters sunlit(int width, int height, float terrain_size, float height_scale, Vec3 sun) {
    Parameters p{};
    p.width = width;
    p.height = height;
    p.terrain_size = terrain_size;
    p.height_scale = height_scale;
    p.sun_direction[0] = sun.x;
    p.sun_direction[1] = sun.y;
    p.sun_direction[2] = sun.z;
    p.intensity = 1.0f;
    p.sun_intensity = 1.0f;
    p.sun_color[0] = p.sun_color[1] = p.sun_color[2] = 1.0f;
    p.output_multiplier = 1.0f;
    p.sun_enabled = 1;
    return p;
}

struct Surface {
    std::vector<Normal> normals;
    std::vector<int> photons;
    std::vector<float> diffuse;
};

// One shading call on the lighting object itself, on the host processor; its normals and photon
// map read before it goes.
Surface shade_surface(const Parameters& p, std::vector<float> heights) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    const std::size_t n = heights.size();
    // Diffuse starts as NaN, so a cell the run never writes fails its bit comparison.
    Surface s{{}, {}, std::vector<float>(n, std::numeric_limits<float>::quiet_NaN())};
    std::vector<float> r(n), g(n), b(n);
    HostCallbacks file_copy = default_host_callbacks();
    {
        lighting::LightingSYCL shading(&q, heights.data(), s.diffuse.data(), nullptr, nullptr, r.data(), g.data(),
                                       b.data(), nullptr, nullptr, nullptr, p, nullptr, file_copy);
        shading.run();
        // Host accessors wait for the kernels that write these buffers. They are declared after
        // the object, so they are destroyed before it when the block ends.
        sycl::host_accessor normals(shading.normals, sycl::read_only);
        sycl::host_accessor photons(shading.photon_map, sycl::read_only);
        for (std::size_t i = 0; i < n; ++i) {
            s.normals.push_back(normals.get_pointer()[i]);
            s.photons.push_back(photons.get_pointer()[i]);
        }
    }
    return s;
}

// Row-major with y outer, giving the index y * width + x that each_cell and the buffers use.
std::vector<float> grid(int width, int height, const std::function<float(int, int)>& f) {
    std::vector<float> h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) h.push_back(f(y, x));
    return h;
}

// What a case asserts beyond the stencil: the consequences a reader can check by hand.
using Check = std::function<void(const Surface&, const Parameters&)>;

void each_cell(const Parameters& p, const std::function<void(int, int, std::size_t)>& f) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) f(y, x, static_cast<std::size_t>(y) * p.width + x);
}

TEST(LightingSurface, NormalsAndDiffuseFollowTheStencil) {
    const Vec3 high_sun{0.3f, -0.2f, 0.9f};
    // The checks compare values (a zero component may come out as -0).
    const auto normal_is = [](const Normal& n, Vec3 e) { return n.x() == e.x && n.y() == e.y && n.z() == e.z; };
    // Bitwise comparison is for the stencil check; normal_is, which compares values, is for the
    // hand-derived checks.
    const auto same_bits = [](const Normal& n, Vec3 e) {
        return bits(n.x()) == bits(e.x) && bits(n.y()) == bits(e.y) && bits(n.z()) == bits(e.z);
    };
    // A ramp of 0.5 per cell with height_scale 2 and cells one unit wide: 32 c hs = 32 in the
    // interior, half that where the clamped stencil spans one cell.
    const auto ramp_x = [&](const Surface& s, const Parameters& p) {
        each_cell(p, [&](int, int x, std::size_t i) {
            const bool border = x == 0 || x == p.width - 1;
            // Example: an interior cell gives unit(-32, 0, 32), and column 0 or width-1 gives
            // unit(-16, 0, 32).
            EXPECT_TRUE(normal_is(s.normals[i], border ? unit(-16.0f, 0.0f, 32.0f) : unit(-32.0f, 0.0f, 32.0f))) << i;
        });
    };
    struct Case {
        const char* name;
        Parameters p;
        std::function<float(int, int)> heights;
        Check check;
    };
    const Case cases[] = {
        {"flat", sunlit(5, 4, 10.0f, 1.0f, high_sun), [](int, int) { return 7.0f; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int, int, std::size_t i) {
                 EXPECT_TRUE(normal_is(s.normals[i], {0.0f, 0.0f, 1.0f})) << i;
                 // The normal is (0,0,1), so the dot product reduces to the sun's z component,
                 // 0.9.
                 EXPECT_EQ(s.diffuse[i], 0.9f) << i;
             });
         }},
        {"ramp along x", sunlit(6, 4, 6.0f, 2.0f, high_sun), [](int, int x) { return 0.5f * x; }, ramp_x},
        {"ramp along y", sunlit(4, 6, 4.0f, 2.0f, high_sun), [](int y, int) { return 0.5f * y; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int y, int, std::size_t i) {
                 const bool border = y == 0 || y == p.height - 1;
                 EXPECT_TRUE(normal_is(s.normals[i], border ? unit(0.0f, -16.0f, 32.0f) : unit(0.0f, -32.0f, 32.0f)))
                     << i;
             });
         }},
        {"falling along y", sunlit(4, 6, 4.0f, 2.0f, high_sun), [](int y, int) { return -0.5f * y; },
         [&](const Surface& s, const Parameters& p) {
             // The heights fall with y, so the row above is higher, gy is positive, and so is the
             // normal's y component.
             each_cell(p, [&](int, int, std::size_t i) { EXPECT_GT(s.normals[i].y(), 0.0f) << i; });
         }},
        {"one column", sunlit(1, 5, 1.0f, 1.0f, high_sun), [](int y, int) { return 0.25f * y * y; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int y, int, std::size_t i) {
                 // A single column clamps xm and xp to 0, so gx is exactly 0.
                 EXPECT_EQ(s.normals[i].x(), 0.0f) << i;
                 if (y > 0) {
                     EXPECT_LT(s.normals[i].y(), 0.0f) << i;
                 }
             });
         }},
        {"one row", sunlit(5, 1, 5.0f, 1.0f, high_sun), [](int, int x) { return 0.25f * x * x; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int, int x, std::size_t i) {
                 // A single row clamps ym and yp to 0, so gy is exactly 0.
                 EXPECT_EQ(s.normals[i].y(), 0.0f) << i;
                 if (x > 0) {
                     EXPECT_LT(s.normals[i].x(), 0.0f) << i;
                 }
             });
         }},
        {"terrain size 0", sunlit(4, 3, 0.0f, 1.0f, high_sun), [](int, int) { return 2.0f; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int, int, std::size_t i) {
                 // terrain_size 0 and flat heights make all three components 0; unit then returns
                 // the zero vector, and the dot product with it is 0.
                 EXPECT_TRUE(normal_is(s.normals[i], {0.0f, 0.0f, 0.0f})) << i;
                 EXPECT_EQ(s.diffuse[i], 0.0f) << i;
             });
         }},
        {"sun of length 2", sunlit(4, 3, 4.0f, 1.0f, {0.0f, 0.0f, 2.0f}), [](int, int) { return 1.0f; },
         [&](const Surface& s, const Parameters& p) {
             each_cell(p, [&](int, int, std::size_t i) { EXPECT_EQ(s.diffuse[i], 2.0f) << i; });
         }},
        {"sun below the horizon", sunlit(4, 3, 4.0f, 1.0f, {0.2f, 0.0f, -0.5f}), [](int, int) { return 1.0f; },
         [&](const Surface& s, const Parameters& p) {
             // Must be +0 exactly; the clamp never passes through the negative dot product of
             // -0.5.
             each_cell(p, [&](int, int, std::size_t i) { EXPECT_EQ(bits(s.diffuse[i]), bits(0.0f)) << i; });
         }},
        {"rough, not square", sunlit(37, 23, 50.0f, 0.7f, high_sun),
         [](int y, int x) { return 3.0f * std::sin(0.4f * x) * std::cos(0.3f * y) + 0.01f * ((x * 7 + y * 13) % 5); },
         [](const Surface&, const Parameters&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> h = grid(c.p.width, c.p.height, c.heights);
        const Surface s = shade_surface(c.p, h);
        each_cell(c.p, [&](int y, int x, std::size_t i) {
            const Vec3 e = expected_normal(h, c.p, y, x);
            ASSERT_TRUE(same_bits(s.normals[i], e)) << "cell " << y << "," << x;
            ASSERT_EQ(bits(s.diffuse[i]), bits(expected_diffuse(e, c.p))) << "cell " << y << "," << x;
            // The photon map must be cleared to 0 by the same run.
            ASSERT_EQ(s.photons[i], 0);
        });
        c.check(s, c.p);
    }
}

// The clearing does not depend on what the photon map held; the kernel agrees with the plain
// loops whatever the team size.
TEST(LightingSurface, ClearsAnyPhotonMapAndIgnoresTheTeamSize) {
    // 200 by 300 cells give the thread team enough rows to split across.
    const Parameters p = sunlit(200, 300, 200.0f, 1.5f, {0.3f, -0.2f, 0.9f});  // rows enough for a team
    const std::vector<float> h =
        grid(p.width, p.height, [](int y, int x) { return 20.0f * std::sin(0.05f * x) * std::cos(0.07f * y); });
    std::vector<Normal> reference_normals(h.size());
    // The reference map starts at 1, and the kernel's map below is filled with a nonzero pattern,
    // so a pass that skipped clearing would be caught.
    std::vector<int> reference_photons(h.size(), 1);
    lighting::reference::normals_and_photon_map(p, h.data(), reference_normals.data(), reference_photons.data());

    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The kernel's normals must be bit-identical with the reference at both 1 and 8 threads.
        omp_set_num_threads(threads);
        sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
        const sycl::range<2> range(p.height, p.width);
        std::vector<float> heights = h;
        std::vector<int> photons(h.size(), 0x7f7f7f7f);
        {
            sycl::buffer<float, 2> heights_buffer(heights.data(), range);
            sycl::buffer<int, 2> photon_buffer(photons.data(), range);
            sycl::buffer<Normal, 2> normals(range);
            lighting::compute_normals_and_init_photonmap(p, heights_buffer, photon_buffer, normals, q);
            sycl::host_accessor n(normals, sycl::read_only);
            for (std::size_t i = 0; i < h.size(); ++i) {
                const Normal& a = n.get_pointer()[i];
                const Normal& b = reference_normals[i];
                ASSERT_TRUE(bits(a.x()) == bits(b.x()) && bits(a.y()) == bits(b.y()) && bits(a.z()) == bits(b.z()))
                    << i;
            }
        }
        // Checked after the block ends, because destroying photon_buffer writes its contents back
        // to the vector.
        EXPECT_EQ(photons, std::vector<int>(h.size(), 0));
    }
    // Restores the thread count so later tests do not keep 8 threads.
    omp_set_num_threads(omp_get_num_procs());
}

// Entries of the ambient direction buffers: the icosphere's vertex count when the set is made,
// one entry when it is not; nothing for counts whose vertex count leaves 32 bits.
TEST(LightingSurface, AmbientBuffersHoldTheIcosphereTheSetIsMadeFrom) {
    struct Case {
        const char* name;
        int ao_mode, ao_subdivisions, hybrid_subdivisions;
        std::uint8_t sky, ao, keep;
        std::optional<std::size_t> entries;
    };
    // An icosphere with s subdivisions has 10 * 4^s + 2 vertices: 1 gives 42, 2 gives 162, 3 gives
    // 642, and 0 or a negative s gives 12. Thirteen gives 671088642; 14 would give 2684354562 and
    // is refused. Mode 0 reads ao_subdivisions, while modes 1 and 2 read hybrid_ao_subdivisions.
    // Keeping the given occlusion, or turning off the sky or occlusion, needs one entry whatever
    // the counts.
    const Case cases[] = {
        {"ray-traced, 1", 0, 1, 3, 1, 1, 0, 42},
        {"hybrid, 3 (not 1)", 2, 1, 3, 1, 1, 0, 642},
        {"negative as 0", 0, -5, 0, 1, 1, 0, 12},
        {"most negative as 0", 0, INT_MIN, 0, 1, 1, 0, 12},
        {"13", 0, 13, 0, 1, 1, 0, std::size_t{10} * (std::size_t{1} << 26) + 2},
        {"14 refused", 0, 14, 0, 1, 1, 0, std::nullopt},
        {"hybrid 14 refused", 1, 0, 14, 1, 1, 0, std::nullopt},
        {"14 of the other mode", 0, 2, 14, 1, 1, 0, 162},
        {"huge, kept from the host", 0, INT_MAX, INT_MAX, 1, 1, 1, 1},
        {"huge, sky off", 0, INT_MAX, INT_MAX, 0, 1, 0, 1},
        {"huge, occlusion off", 1, INT_MAX, INT_MAX, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters p{};
        p.ao_mode = c.ao_mode;
        p.ao_subdivisions = c.ao_subdivisions;
        p.hybrid_ao_subdivisions = c.hybrid_subdivisions;
        p.sky_enabled = c.sky;
        p.ao_enabled = c.ao;
        p.keep_given_ao = c.keep;
        EXPECT_EQ(lighting::ambient_direction_capacity(p), c.entries);
    }

    // The buffers of the object have those entries; the sun-disk buffers always 1024.
    Parameters p = sunlit(4, 4, 4.0f, 1.0f, {0.0f, 0.0f, 1.0f});
    p.sky_enabled = p.ao_enabled = 1;
    p.ao_mode = 1;
    p.ao_subdivisions = 1;
    p.hybrid_ao_subdivisions = 3;
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<float> cells(16, 0.0f), diffuse(16), ao(16), r(16), g(16), b(16);
    HostCallbacks file_copy = default_host_callbacks();
    const lighting::LightingSYCL shading(&q, cells.data(), diffuse.data(), nullptr, ao.data(), r.data(), g.data(),
                                         b.data(), nullptr, nullptr, nullptr, p, nullptr, file_copy);
    EXPECT_EQ(shading.ao_directions.size(), 642u);
    EXPECT_EQ(shading.ao_offsets.size(), 642u);
    // The sun-disk buffers stay at 1024 whatever the ambient settings.
    EXPECT_EQ(shading.sun_directions.size(), 1024u);
    EXPECT_EQ(shading.sun_offsets.size(), 1024u);
}

}  // namespace
