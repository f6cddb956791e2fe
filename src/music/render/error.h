// PlayerError: the error of every playback operation (rendering, the song player, one-shots).
//
// Its display text is `message()`, a fixed English message with the offending name in single quotes,
// for example "unknown sound 'lead'". Plain value: copy it across threads freely.
#pragma once

#include <cstddef>
#include <string>

namespace music::render {

struct PlayerError {
  enum class Kind {
    Sink,                  // "could not create sink"
    UnknownSound,          // name
    UnknownSong,           // name
    UnknownLayer,          // name
    NoJump,                // index
    UnknownMotif,          // name
    CyclicSubtrack,        // name
    UnknownReverb,         // name
    UnknownWave,           // name
    UnknownVoice,          // name
    InvalidNoteText,       // text
    VoiceNoteWithoutText,  // sound name
    OpenSample,            // path, system error
    DecodeSample,          // path, decoder error
    Read,                  // system error
    Document,              // the document error's display text
    TooLong,               // "too long: {detail}": a song, layer or sample past a limit of track/limits.h
    OutOfMemory,           // "out of memory: {detail}"
    TooCostly,             // "too costly: {detail}": a song whose synthesis work is past its budget
  };

  Kind kind = Kind::Sink;
  std::string name;    // the name, text or path the message quotes
  std::string detail;  // the system, decoder or document error text
  std::size_t index = 0;
  // Where it happened, written before the message: "song 'verse' layer 'drums': ". Empty by default.
  std::string context;

  static PlayerError sink() { return {Kind::Sink, {}, {}, 0, {}}; }
  static PlayerError unknown_sound(std::string n) { return {Kind::UnknownSound, std::move(n), {}, 0, {}}; }
  static PlayerError unknown_song(std::string n) { return {Kind::UnknownSong, std::move(n), {}, 0, {}}; }
  static PlayerError unknown_layer(std::string n) { return {Kind::UnknownLayer, std::move(n), {}, 0, {}}; }
  static PlayerError no_jump(std::size_t i) { return {Kind::NoJump, {}, {}, i, {}}; }
  static PlayerError unknown_motif(std::string n) { return {Kind::UnknownMotif, std::move(n), {}, 0, {}}; }
  static PlayerError cyclic_subtrack(std::string n) {
    return {Kind::CyclicSubtrack, std::move(n), {}, 0, {}};
  }
  static PlayerError unknown_reverb(std::string n) { return {Kind::UnknownReverb, std::move(n), {}, 0, {}}; }
  static PlayerError unknown_wave(std::string n) { return {Kind::UnknownWave, std::move(n), {}, 0, {}}; }
  static PlayerError unknown_voice(std::string n) { return {Kind::UnknownVoice, std::move(n), {}, 0, {}}; }
  static PlayerError invalid_note_text(std::string t) {
    return {Kind::InvalidNoteText, std::move(t), {}, 0, {}};
  }
  static PlayerError voice_note_without_text(std::string s) {
    return {Kind::VoiceNoteWithoutText, std::move(s), {}, 0, {}};
  }
  static PlayerError open_sample(std::string path, std::string error) {
    return {Kind::OpenSample, std::move(path), std::move(error), 0, {}};
  }
  static PlayerError decode_sample(std::string path, std::string error) {
    return {Kind::DecodeSample, std::move(path), std::move(error), 0, {}};
  }
  static PlayerError read(std::string error) { return {Kind::Read, {}, std::move(error), 0, {}}; }
  static PlayerError document(std::string error) { return {Kind::Document, {}, std::move(error), 0, {}}; }
  static PlayerError too_long(std::string what) { return {Kind::TooLong, {}, std::move(what), 0, {}}; }
  static PlayerError too_costly(std::string what) { return {Kind::TooCostly, {}, std::move(what), 0, {}}; }
  static PlayerError out_of_memory(std::string what) {
    return {Kind::OutOfMemory, {}, std::move(what), 0, {}};
  }

  // The same error with `where` ("layer 'drums'") added to its context, outermost first.
  PlayerError in(const std::string& where) && {
    context = context.empty() ? where + ": " : where + " " + context;
    return std::move(*this);
  }

  std::string message() const;
  // The message without the context.
  std::string bare_message() const;

  bool operator==(const PlayerError&) const = default;
};

}  // namespace music::render
