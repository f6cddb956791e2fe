// The one guard against memory running out while the player builds songs on the game thread: rendering
// and mixing allocate megabytes, and a failed allocation must not end the game. The music says so and
// stops; the game goes on.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "music/render/error.h"
#include "util/result.h"

namespace music::player {

// `body()` (a util::Result), or OutOfMemory naming `what` when an allocation in it failed.
template <class Body>
auto unless_out_of_memory(const char* what, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return util::fail(render::PlayerError::out_of_memory(what));
  } catch (const std::length_error&) {  // a vector asked to grow past what it can hold
    return util::fail(render::PlayerError::out_of_memory(what));
  }
}

}  // namespace music::player
