// Normals of a height grid and rays followed to its surface.
#include "mesh/global_normals.hpp"
#include "mesh/height_surface.hpp"

#include <sycl/sycl.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using mesh_surface::Vec3;

std::vector<Vec3> normals_of(std::vector<float> heights, int width, int height, float height_scale) {
    sycl::queue q(sycl::cpu_selector_v, sycl::property::queue::in_order{});
    std::vector<Vec3> out(heights.size());
    {
        usm_ptr<float, 2> grid(sycl::range<2>(height, width), q, heights.data(), false, true);
        usm_ptr<Vec3, 2> normals = compute_global_normals(grid, height_scale);
        q.wait_and_throw();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = normals.state->data[i];
    }
    return out;
}

TEST(GlobalNormals, FlatGridPointsUpEverywhere) {
    const int w = 7, h = 5;
    const auto n = normals_of(std::vector<float>(w * h, 3.25f), w, h, 0.5f);
    for (const Vec3& v : n) {
        EXPECT_EQ(v.x(), 0.0f);
        EXPECT_EQ(v.y(), 0.0f);
        EXPECT_EQ(v.z(), 1.0f);
    }
}

// h = a · column (and b · row): the interior normal is proportional to (−32a, 0, k) (to
// (0, −32b, k)); at the first and last column (row) the gradient is half of that.
TEST(GlobalNormals, RampsGiveTheirSlopeAndHalfAtTheBorder) {
    const int w = 9, h = 6;
    const float height_scale = 0.25f, a = 0.125f;
    const float k = 32.0f / (w * height_scale);
    for (bool along_rows : {false, true}) {
        std::vector<float> heights(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) heights[y * w + x] = a * static_cast<float>(along_rows ? y : x);
        const auto n = normals_of(heights, w, h, height_scale);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = along_rows ? y : x, last = along_rows ? h - 1 : w - 1;
                const float g = 32.0f * a * ((i == 0 || i == last) ? 0.5f : 1.0f);
                const float gx = along_rows ? 0.0f : g, gy = along_rows ? -g : 0.0f;
                const float length = std::sqrt(gx * gx + gy * gy + k * k);
                const Vec3& v = n[y * w + x];
                EXPECT_NEAR(v.x(), -gx / length, 1e-6f) << x << " " << y;
                EXPECT_NEAR(v.y(), gy / length, 1e-6f) << x << " " << y;
                EXPECT_NEAR(v.z(), k / length, 1e-6f) << x << " " << y;
            }
    }
}

struct Ray {
    const char* name;
    Vec3 start, direction;
    Vec3 expected;
    float tolerance;
};

// On a flat grid of 8 × 6 cells at height 2 (scale 3: the surface lies at z = 6).
TEST(IntersectHeightmap, FlatGridCases) {
    const int w = 8, h = 6;
    const float scale = 3.0f;
    const std::vector<float> heights(w * h, 2.0f);
    const std::vector<Ray> cases = {
        // From above, along the upward normal: the ray turns down and meets the surface.
        {"down to the surface", {3.5f, 2.5f, 9.0f}, {0.0f, 0.0f, 1.0f}, {3.5f, 2.5f, 6.0f}, 1e-5f},
        // From below, slanted: the crossing lies on the surface along the ray.
        {"up to the surface", {1.0f, 1.0f, 4.0f}, {0.5f, 0.25f, 0.5f}, {3.0f, 2.0f, 6.0f}, 1e-5f},
        // On the surface counts as below: the first step upward decides, the bisection returns p.
        {"on the surface", {2.5f, 2.5f, 6.0f}, {0.0f, 0.0f, 1.0f}, {2.5f, 2.5f, 6.0f}, 1e-6f},
        // Horizontal from below: never crosses; ends where the ray leaves the box at x = W − 1.
        {"horizontal below", {2.0f, 3.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, {7.0f, 3.0f, 5.0f}, 0.0f},
        // Horizontal from above: d is negated, so the ray leaves at x = 0.
        {"horizontal above", {2.0f, 3.0f, 7.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 7.0f}, 0.0f},
        // Horizontal on the surface: f(1) = 0 ends the march at once; the bisection returns p.
        {"horizontal on", {2.0f, 3.0f, 6.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 6.0f}, 1e-6f},
        // A zero direction from inside never crosses and is not bounded: the march cap returns p.
        {"zero direction", {2.0f, 3.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 5.0f}, 0.0f},
        // Starting at the centre of the last column with no x component: x bounds nothing, so the
        // ray goes up to the surface instead of ending at a non-finite point.
        {"last column, vertical", {7.5f, 5.5f, 5.0f}, {0.0f, 0.0f, 1.0f}, {7.5f, 5.5f, 6.0f}, 1e-5f},
        // Beyond the last column with dx > 0: tmax is negative, the point returned lies behind p.
        {"beyond the box", {7.5f, 2.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, {7.0f, 2.0f, 5.0f}, 0.0f},
        // A direction so short that the march would need more steps than the cap: p.
        {"tiny steps", {2.0f, 3.0f, 5.0f}, {0.0f, 0.0f, 1e-4f}, {2.0f, 3.0f, 5.0f}, 0.0f},
    };
    for (const Ray& r : cases) {
        const Vec3 hit = mesh_surface::intersect_heightmap(heights.data(), r.start, r.direction, sycl::int2(w, h), scale);
        EXPECT_NEAR(hit.x(), r.expected.x(), r.tolerance) << r.name;
        EXPECT_NEAR(hit.y(), r.expected.y(), r.tolerance) << r.name;
        EXPECT_NEAR(hit.z(), r.expected.z(), r.tolerance) << r.name;
    }
}

// A ramp h = column / 4 (scale 2, so the surface is z = (x − 0.5) / 2): a vertical ray from below
// meets it at the sampled height, where the bilinear blend is exact; past the last centre the
// surface is flat at the last cell's value.
TEST(IntersectHeightmap, RampCrossingFollowsTheBilinearSurface) {
    const int w = 10, h = 4;
    std::vector<float> heights(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) heights[y * w + x] = static_cast<float>(x) * 0.25f;
    for (float x : {0.5f, 2.75f, 6.1f, 9.2f}) {
        const float surface = 2.0f * mesh_surface::sample_heights(heights.data(), x, 1.5f, w, h);
        EXPECT_FLOAT_EQ(surface, 2.0f * 0.25f * std::fmin(x - 0.5f, 9.0f));
        const Vec3 hit = mesh_surface::intersect_heightmap(heights.data(), Vec3(x, 1.5f, -1.0f),
                                                           Vec3(0.0f, 0.0f, 0.75f), sycl::int2(w, h), 2.0f);
        EXPECT_FLOAT_EQ(hit.x(), x);
        EXPECT_NEAR(hit.z(), surface, 1e-5f) << x;
    }
    // Below half a cell the blend extrapolates from the first two cells.
    EXPECT_FLOAT_EQ(mesh_surface::sample_heights(heights.data(), 0.25f, 1.5f, w, h), -0.0625f);
}

}  // namespace
