// Writes the bundled terrain enlarged to size x size cells as raw 32-bit floats:
//   write_enlarged_terrain <size> <output file>
#include "enlarged_terrain.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <size> <output file>\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 2) return 2;
    const std::vector<float> cells =
        bench_terrain::enlarged(bench_terrain::read_source(ORVO_DATA_DIR "/jacksboro-403x344.f32"), size);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size() * sizeof(float)));
    return out ? 0 : 1;
}
