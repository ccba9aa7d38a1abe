// The bundled terrain enlarged to size x size cells, made once per size in a process, for the
// benchmarks (their targets define ORVO_DATA_DIR).
#pragma once

#include "enlarged_terrain.hpp"

#include <map>
#include <vector>

namespace bench_terrain {

inline const std::vector<float>& bundled_enlarged(int size) {
    static std::map<int, std::vector<float>> made;
    auto it = made.find(size);
    if (it == made.end()) {
        static const std::vector<float> source = read_source(ORVO_DATA_DIR "/jacksboro-403x344.f32");
        it = made.emplace(size, enlarged(source, size)).first;
    }
    return it->second;
}

}  // namespace bench_terrain
