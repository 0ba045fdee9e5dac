#include <cstdio>
#include <cstdlib>

#include "shell/run.h"

int main(int argc, char** argv) {
    // Shared with the pollers for the life of the process, and never destroyed: no way
    // out of the process may wait for a fetch or free what one still uses.
    auto& state = *new meshdeck::app;
    int rc = meshdeck::runMeshdeck(argc, argv, state);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);  // background fetches are not waited for
}
