// One Shade call with both preparation tasks and both tracers, through the real shared library.
// Kept small for the ThreadSanitizer build: the two tasks submit on one queue from threads of their
// own, and the tracers' nd-range groups run on the executor's own stack, so the sanitizer sees
// every thread and every stack switch of a call. CTest runs it on four threads.
#include "shade_library.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ShadeThreads, OneCallWithBothTasksAndBothTracers) {
    const HostCallbacks callbacks = shade_test::recording_callbacks();
    const QueueHandle queue = shade_test::library().create_queue("cpu", &callbacks);
    ASSERT_NE(queue, nullptr);
    LightingParameters p = shade_test::sun_and_sky(40, 28);
    p.shadows_enabled = 1;
    p.sun_disk_mode = 1;  // the disk: seven samples
    p.sun_angular_size = 0.5f;
    p.ao_enabled = 1;
    p.ao_subdivisions = 1;
    shade_test::recorded().clear();
    shade_test::Arrays a(shade_test::terrain(40, 28), -9.0f);
    ASSERT_EQ(a.shade(queue, &p, &callbacks), ORVO_STATUS_OK);
    shade_test::library().destroy_queue(queue);

    int shaded = 0, lit = 0;
    for (std::size_t i = 0; i < a.heights.size(); ++i) {
        ASSERT_GE(a.sun_visibility[i], 0.0f);
        ASSERT_LE(a.sun_visibility[i], 1.0f);
        ASSERT_GE(a.ambient_occlusion[i], 0.0f);
        shaded += a.sun_visibility[i] < 1.0f;
        lit += a.ambient_occlusion[i] > 0.0f;
    }
    EXPECT_GT(shaded, 0);  // the cone casts a shadow
    EXPECT_EQ(lit, static_cast<int>(a.heights.size()));
}

}  // namespace
