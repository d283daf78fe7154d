#pragma once

namespace velmor {

// The program's main body: command line, configuration, sources, terminal, loop, exit status.
int run_program(int argc, char** argv);

}  // namespace velmor
