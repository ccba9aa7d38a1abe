// The process's output stream on the null device, to which the standard error stream is pointed.
#pragma once

#include <ostream>

// Made and opened on "/dev/null" by the first call (thread-safe), never destroyed: the standard
// error stream keeps using its buffer until the very end of the process, static destructors
// included.
std::ostream& null_output();

// Points the standard error stream at null_output's buffer (on every call; the previous buffer
// is not kept).
void silence_standard_error();
