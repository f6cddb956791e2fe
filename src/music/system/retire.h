// Retiring objects from the audio thread.
//
// The audio thread never frees memory: a buffer, a finished source or a replaced mixer that it lets go of
// is handed to `retire`, which parks it in a fixed ring without allocating. The sound system and the song
// player hand what is parked to a background thread on every operation (`collect_retired_in_background`),
// so the game thread does not spend its frame freeing a finished song's buffers either; `collect_retired`
// frees in place. The ring is lock-free and may be used from any number of threads.
#pragma once

#include <cstddef>
#include <memory>

namespace music::system {

// Parks `object` for deletion by `delete_fn(object)` on a collecting thread. Safe on the audio thread: no
// lock, no allocation. Only if the ring is full (nobody collected 16,384 objects) the object is deleted in
// place as a last resort.
void retire_raw(void* object, void (*delete_fn)(void*)) noexcept;

template <class T>
void retire(std::unique_ptr<T> object) noexcept {
  if (object) retire_raw(object.release(), [](void* p) { delete static_cast<T*>(p); });
}

// How many retired objects are not yet freed (parked, or waiting on the collecting thread): for the memory
// accounting of the game, which would see freeing fall behind.
std::size_t retired_waiting() noexcept;

// Frees everything parked so far. Call from a thread that may free memory (never the audio thread).
// Returns the number of objects freed.
std::size_t collect_retired() noexcept;

// Takes everything parked so far and has it freed on a background thread that runs only when a processor
// is idle (util/thread_priority.h), so the caller only pays for handing pointers over. Never the audio
// thread.
void collect_retired_in_background() noexcept;

// Asks for the allocator's free pages to be given back to the system (util::give_back_freed_memory) once
// what is being let go of now has been freed: for a caller that just dropped a song, whose mixer the audio
// thread retires on its next pass, and after which no render follows soon (a render would fault the pages
// in again: between songs, the next song's render reuses what the last one left free). The collecting thread
// does it a quarter of a second later, after the objects parked by then; asks closer together make one, after
// the last. Never the audio thread.
void give_back_memory_soon() noexcept;

// A deleter for unique_ptr that retires instead of deleting: for objects that may die on the audio thread.
struct RetireDeleter {
  template <class T>
  void operator()(T* p) const noexcept {
    retire(std::unique_ptr<T>(p));
  }
};
template <class T>
using RetiredPtr = std::unique_ptr<T, RetireDeleter>;

}  // namespace music::system
