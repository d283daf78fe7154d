/*
 * Passes the arguments to run_program and returns its result as exit status.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return velmor::run_program(argc, argv); }
