/*
 * Builds the display text of a PlayerError. The kind picks the sentence, and name, detail or index
 * fills it where that kind carries one; the context then goes in front.
 */
#include "music/render/error.h"

namespace music::render {

std::string PlayerError::message() const {
  // No separator is added because in() already ends the context with a colon and a space: "layer
  // 'drums': " gives "layer 'drums': unknown sound 'lead'".
  return context + bare_message();
}

std::string PlayerError::bare_message() const {
  // The helper writes the opening quote itself, but a custom `after` must begin with the closing
  // one.
  const auto quoted = [this](const char* before, const char* after = "'") {
    return std::string(before) + "'" + name + after;
  };
  switch (kind) {
    case Kind::Sink:
      return "could not create sink";
    case Kind::UnknownSound:
      return quoted("unknown sound ");
    case Kind::UnknownSong:
      return quoted("unknown song ");
    case Kind::UnknownLayer:
      return quoted("unknown layer ");
    case Kind::NoJump:
      return "no jump at index " + std::to_string(index);
    case Kind::UnknownMotif:
      return quoted("unknown motif ");
    case Kind::CyclicSubtrack:
      return quoted("cyclic subtrack ");
    case Kind::UnknownReverb:
      return quoted("unknown reverb ");
    case Kind::UnknownWave:
      return quoted("unknown wave ");
    case Kind::UnknownVoice:
      return quoted("unknown voice ");
    case Kind::InvalidNoteText:
      return "invalid note text: " + name;
    case Kind::VoiceNoteWithoutText:
      return quoted("note on voice sound ", "' has no text");
    case Kind::OpenSample:
      return quoted("could not open audio file ", "': ") + detail;
    case Kind::DecodeSample:
      return quoted("could not decode audio file ", "': ") + detail;
    case Kind::Read:
      return "read error: " + detail;
    case Kind::Document:
      return "document error: " + detail;
    case Kind::TooLong:
      return "too long: " + detail;
    case Kind::OutOfMemory:
      return "out of memory: " + detail;
    case Kind::TooCostly:
      return "too costly: " + detail;
  }
  // Reached only when kind holds a value outside the enumerators, since the switch handles each of
  // them.
  return "unknown player error";
}

}  // namespace music::render
