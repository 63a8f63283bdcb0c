#pragma once

// A private Xvfb for the editor tests (started with -displayfd, so displays never clash), a
// non-fatal X error handler, and a look at the processes this test process has started.

#include <sys/types.h>

#include <string>
#include <vector>

namespace lv2test
{
struct TestDisplay
{
    bool ready = false;
    std::string name; // ":N"
    pid_t pid = 0;
    std::string problem;
};

// Starts the server once and points DISPLAY at it; later calls return the same.
const TestDisplay& testDisplay();

// Live processes below this one (the Xvfb excluded), as "pid command" lines; zombies are reaped.
std::vector<std::string> descendants();
} // namespace lv2test
