// Host callbacks that show progress as a bar and messages as lines on the console.
#pragma once

#include <orvo.h>

HostCallbacks console_callbacks();

// Stops the bar's line if one is open (call before printing anything else).
void end_progress_line();
