// The floating-point environment of an export: every export computes in the standard one (round to
// nearest, denormals kept rather than flushed to zero, exceptions masked), whatever the host's
// thread has set (graphics and game engines often run with flush-to-zero), so that its results do
// not depend on the host. The host thread's own environment is back when the export returns.
#pragma once

#include <cfenv>

class StandardFloatEnvironment {
public:
    StandardFloatEnvironment() noexcept : saved_(std::fegetenv(&host_) == 0) { std::fesetenv(FE_DFL_ENV); }
    ~StandardFloatEnvironment() {
        if (saved_) std::fesetenv(&host_);
    }
    StandardFloatEnvironment(const StandardFloatEnvironment&) = delete;
    StandardFloatEnvironment& operator=(const StandardFloatEnvironment&) = delete;

private:
    std::fenv_t host_{};
    bool saved_;
};
