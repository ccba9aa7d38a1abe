#include "runtime/null_output.hpp"

#include <fstream>
#include <iostream>
#include <mutex>

std::ostream& null_output() {
    static std::ofstream* const stream = new std::ofstream("/dev/null", std::ios::out);
    return *stream;
}

// Queues may be made on several threads at once; the stream's buffer pointer is switched by
// one at a time.
void silence_standard_error() {
    static std::mutex switching;
    std::lock_guard<std::mutex> lock(switching);
    std::cerr.rdbuf(null_output().rdbuf());
}
