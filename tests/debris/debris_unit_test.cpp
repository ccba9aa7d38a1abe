// The arithmetic of debris scattering: seeds, noise, rock shapes and the work sizing.
#include "debris/debris_parameters.hpp"
#include "debris/rounded_rock.hpp"
#include "debris/sharp_rock.hpp"
#include "debris/warp_noise.hpp"

#include <gtest/gtest.h>

int main_placeholder();
