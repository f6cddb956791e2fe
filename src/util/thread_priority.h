// Background work that must not take the processor from the game: song renders, the parse of the song
// graph. A thread that calls `lower_this_thread_priority` first runs at a lower priority than the game and
// drawing threads, and so does every thread it starts. It still gets every cycle those leave idle (the game
// thread sleeps most of each frame); when both compete, the frame goes first and a late song is held over
// musically by the mixer.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace util {

// How much nicer than the game the background threads are (Linux nice values; the scheduler gives a thread
// at +5 about a third of the time of one at 0 when both want the processor).
inline constexpr int kBackgroundNice = 5;

// Sets the calling thread to kBackgroundNice above the process's main thread. On Linux the nice value
// belongs to the thread and is inherited by the threads it creates; measuring from the main thread makes
// a second call, or a call from a thread that is already in the background, change nothing. Raising it
// needs no privilege; a failure changes nothing.
inline void lower_this_thread_priority() {
  // The batch class keeps the nice value below, and a thread in it does not preempt the game thread when
  // it wakes (a render worker given a layer, a task handed to the background).
  sched_param batch{};
  sched_setscheduler(0, SCHED_BATCH, &batch);
  errno = 0;
  const int main_thread = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (main_thread == -1 && errno != 0) return;  // -1 is a valid nice value: errno tells a failure
  setpriority(PRIO_PROCESS, 0, main_thread + kBackgroundNice);
}

// Puts the calling thread in the scheduler's idle class: it runs only on a processor that nothing else
// wants, and never preempts another thread when it wakes. For work that can always wait, such as freeing
// memory; it still advances slowly on a machine that is busy all the time. A failure changes nothing.
inline void run_this_thread_only_when_idle() {
  sched_param param{};
  param.sched_priority = 0;
  if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) lower_this_thread_priority();
}

}  // namespace util
