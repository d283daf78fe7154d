#pragma once
// Whether the event thread may read terminal input. Whoever hands the terminal's input to someone else (the
// external editor, the colour query of the Terminal theme) pauses it first, so no byte meant for them is taken
// by the viewer.

#include <chrono>

#include "tui/kit/wakeup.hpp"

namespace velmor {

// Set at start; false while at least one pause is in force.
bool input_enabled();

// Stops terminal input and waits until a read that is under way has ended (at most `limit`; the read is woken). Pauses
// nest: input resumes with the last resume.
void pause_input(std::chrono::milliseconds limit = std::chrono::milliseconds(500));
void resume_input();

class InputPause {
public:
  InputPause() { pause_input(); }
  ~InputPause() { resume_input(); }
  InputPause(const InputPause&) = delete;
  InputPause& operator=(const InputPause&) = delete;
};

// The wake-up call of the event thread's waits: pausing and resuming input ring it, so that a read under way or a
// wait without input ends at once; so may whoever changes what the thread waits for.
kit::Wakeup& input_wakeup();

// For the event thread: brackets every read of the terminal. begin answers false, and nothing is to be read,
// while input is paused.
bool begin_input_read();
void end_input_read();

}  // namespace velmor
