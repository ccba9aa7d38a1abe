// The random helpers: the xorshift generator with its uniform float, the seeded shuffle and
// the table of 32 unit directions.
#pragma once

#include "random/directions.hpp"
#include "random/shuffle.hpp"
#include "random/xorshift.hpp"
