#include "runtime/null_output.hpp"

#include <fstream>
#include <iostream>

std::ostream& null_output() {
    static std::ofstream* const stream = new std::ofstream("/dev/null", std::ios::out);
    return *stream;
}

void silence_standard_error() { std::cerr.rdbuf(null_output().rdbuf()); }
