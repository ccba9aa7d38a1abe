// What the mesh export tests share: a host mesh with its record, a fixture with a host-processor
// queue from the real library and the recording callbacks, and a simulated graphics processor.
#pragma once

#include "host_library.hpp"
#include "queue_test.hpp"

#include "mesh/mesh_records.hpp"

#include <hostsycl/control.hpp>
#include <sycl/sycl.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mesh_test {

inline const std::string budget = "67108864";  // 64 MiB: every grid here needs less

struct HostMesh {
    std::vector<mesh_rasterizer::Vector> vertices;
    std::vector<mesh_rasterizer::Triangle> triangles;
    std::vector<mesh_rasterizer::Vector> normals = {};  // read only by the triplanar displacement

    MeshRasterizerMesh record() const {
        MeshRasterizerMesh m{};
        m.vertices = vertices.empty() ? nullptr : vertices.data();
        m.vertex_count = static_cast<std::uint32_t>(vertices.size());
        m.triangles = triangles.empty() ? nullptr : triangles.data();
        m.triangle_count = static_cast<std::uint32_t>(triangles.size());
        m.normals = normals.empty() ? nullptr : normals.data();
        return m;
    }
};

// A grid of n × n vertices in normalised coordinates ([0, 1] in x and y) with heights z(x, y) and
// normal (0, 0, 1), two triangles per quad with corners counter-clockwise on a grid whose rows run
// downwards (the single-pass rasterizers draw them).
template <class Height>
HostMesh normalised_grid(int n, Height z) {
    HostMesh m;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(n - 1);
            const float fy = static_cast<float>(y) / static_cast<float>(n - 1);
            m.vertices.push_back({fx, fy, z(fx, fy), 0.0f});
            m.normals.push_back({0.0f, 0.0f, 1.0f, 0.0f});
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const auto i = static_cast<std::uint32_t>(y * n + x), r = i + 1, d = i + static_cast<std::uint32_t>(n);
            m.triangles.push_back({{i, d, r}, 0u});
            m.triangles.push_back({{r, d, d + 1}, 0u});
        }
    return m;
}

inline MeshRasterizerParameters parameters(int width, int height) {
    MeshRasterizerParameters p{};
    p.width = width;
    p.height = height;
    p.height_scale = 1.0f;
    p.zoom = 1.0f;
    return p;
}

// The shared queue fixture (queue_test.hpp) with a simulated graphics processor.
class QueueTest : public test_host::QueueTest {
protected:
    // A queue on a simulated discrete graphics processor whose sub-group sizes are `sub_groups`
    // and whose work-groups hold at most `largest_group` items (device copies of every array, the
    // group form of the single-pass rasterizers).
    static sycl::queue graphics_queue(std::vector<std::size_t> sub_groups = {32}, std::size_t largest_group = 1024) {
        auto gpu = hostsycl::control::cuda_gpu_config();
        gpu.sub_group_sizes = std::move(sub_groups);
        gpu.max_work_group_size = largest_group;
        hostsycl::control::set_devices({hostsycl::control::host_device_config(), gpu});
        return sycl::queue(sycl::device::get_devices(sycl::info::device_type::gpu).at(0),
                           sycl::property_list{sycl::property::queue::in_order{}});
    }
};

}  // namespace mesh_test
