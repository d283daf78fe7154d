#pragma once
// Start-up loading: every --multiparts path and every source of the command line is read, typed and
// registered in the catalogue, in command-line order; standard input is the fallback when nothing was
// registered and it is not a terminal. The first failure is returned (fatal for the caller).

#include "app/args.hpp"
#include "util/error.hpp"

namespace velmor {

Status load_startup_tables(const Args& args);

}  // namespace velmor
