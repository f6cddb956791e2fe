// Background work that must not take the processor from the game: song renders, the parse of the song
// graph. A thread that calls `lower_this_thread_priority` first runs at a lower priority than the game and
// drawing threads, and so does every thread it starts. It still gets every cycle those leave idle (the game
// thread sleeps most of each frame); when both compete, the frame goes first and a late song is held over
// musically by the mixer.
#pragma once

#include <sys/resource.h>

#include <cerrno>

namespace util {

// How much nicer than the game the background threads are (Linux nice values; the scheduler gives a thread
// at +5 about a third of the time of one at 0 when both want the processor).
inline constexpr int kBackgroundNice = 5;

// Lowers the calling thread's priority by kBackgroundNice. On Linux the nice value belongs to the thread
// and is inherited by the threads it creates. Raising it needs no privilege; a failure changes nothing.
inline void lower_this_thread_priority() {
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, 0);  // -1 is a valid nice value: errno tells a failure
  if (now == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, 0, now + kBackgroundNice);
}

}  // namespace util
