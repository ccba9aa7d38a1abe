/*
 * Builds the host callback table that shows progress and messages on the console. Progress redraws
 * a 40-character bar in place with a carriage return, and `bar_open` records that the cursor still
 * sits on that line. Each message handler calls `end_progress_line` first, so its text starts on a
 * fresh line. A bar that reaches 100 % ends its own line.
 */
#include "console_callbacks.hpp"

#include <cstdio>

namespace {

bool bar_open = false;

void show_progress(double percent) {
    constexpr int width = 40;
    const double clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // Input is clamped to 0–100 first, so -5 gives an empty bar and 130 a full one. For 37.5,
    // filled = int(0.375 × 40) = 15 '#' characters.
    const int filled = static_cast<int>(clamped / 100.0 * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::printf("\r[%s] %5.1f %%", bar, clamped);
    std::fflush(stdout);
    bar_open = true;
    if (clamped >= 100) end_progress_line();
}

// Cancellation is never requested.
bool never_cancel() { return false; }

void show_info(const char* text) {
    end_progress_line();
    std::printf("info: %s\n", text);
}

void show_error(const char* text) {
    end_progress_line();
    std::printf("error: %s\n", text);
}

void show_reserved(size_t bytes) {
    end_progress_line();
    std::printf("memory reserved: %zu bytes\n", bytes);
}

void show_released(size_t bytes) {
    end_progress_line();
    std::printf("memory released: %zu bytes\n", bytes);
}

void unused() {}
int unused_zero() { return 0; }

}  // namespace

void end_progress_line() {
    if (!bar_open) return;
    std::printf("\n");
    bar_open = false;
}

HostCallbacks console_callbacks() {
    // The fourth slot gets a handler that does nothing, and the eighth one that returns 0.
    return HostCallbacks{&show_progress, &never_cancel,  &show_info,     &unused,
                         &show_error,    &show_reserved, &show_released, &unused_zero};
}
