#include "app/startup.hpp"

namespace velmor {

int run_program(int, char**) { return 0; }

}  // namespace velmor
