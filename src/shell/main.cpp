#include <cstdio>
#include <cstdlib>

#include "shell/run.h"

int main(int argc, char** argv) {
    static meshdeck::app state;  // shared with the pollers for the life of the process
    int rc = meshdeck::runMeshdeck(argc, argv, state);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);  // background fetches are not waited for
}
