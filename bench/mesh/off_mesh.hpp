// A triangle mesh read from an OFF text file (vertex positions and faces; faces with more than
// three corners are fanned into triangles). Empty when the file cannot be read.
#pragma once

#include <orvo/mesh.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace off_mesh {

struct Mesh {
    std::vector<MeshRasterizerVector> vertices;
    std::vector<MeshRasterizerTriangle> triangles;

    MeshRasterizerMesh record() const {
        MeshRasterizerMesh m{};
        m.vertices = vertices.data();
        m.vertex_count = static_cast<std::uint32_t>(vertices.size());
        m.triangles = triangles.data();
        m.triangle_count = static_cast<std::uint32_t>(triangles.size());
        return m;
    }
};

// The next line that is not empty or a comment, without its comment.
inline bool next_line(std::istream& in, std::string& line) {
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") != std::string::npos) return true;
    }
    return false;
}

inline Mesh read(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !next_line(file, line) || line.rfind("OFF", 0) != 0) return {};
    std::istringstream header(line.substr(3));
    std::size_t vertex_count = 0, face_count = 0;
    if (!(header >> vertex_count >> face_count)) {
        if (!next_line(file, line)) return {};
        std::istringstream counts(line);
        if (!(counts >> vertex_count >> face_count)) return {};
    }
    Mesh mesh;
    for (std::size_t i = 0; i < vertex_count && next_line(file, line); ++i) {
        std::istringstream v(line);
        MeshRasterizerVector p{};
        v >> p.x >> p.y >> p.z;
        mesh.vertices.push_back(p);
    }
    for (std::size_t i = 0; i < face_count && next_line(file, line); ++i) {
        std::istringstream f(line);
        std::size_t corners = 0;
        f >> corners;
        std::vector<std::uint32_t> index(corners);
        for (std::uint32_t& k : index) f >> k;
        for (std::size_t k = 2; k < corners; ++k) mesh.triangles.push_back({{index[0], index[k - 1], index[k]}, 0});
    }
    if (mesh.vertices.size() != vertex_count) return {};
    return mesh;
}

}  // namespace off_mesh
