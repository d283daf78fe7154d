#pragma once
// The terminal as the program leaves it.

namespace velmor {

// Returns the terminal to its normal state as far as it can, ignoring every failure: back from the alternate
// screen, cursor shown. Safe to call when the terminal was never set up.
void restore_terminal();

}  // namespace velmor
