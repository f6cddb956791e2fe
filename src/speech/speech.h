// The speech module: a formant singer for the bosses' taunts and any sound that carries a voice.
//
//   phoneme.h   the one-letter phoneme notation and its parser
//   voice.h     the five voice presets and the gender voice
//   syllable.h  syllables timed over a note
//   sing.h      the singer: notes → samples; normalize
//   ensemble.h  detuned choirs
//   phrase.h    the music engine's entry: sung phrases and single sung notes
//
// Lower layers, public for tests and tools: glottal.h (the pulse), resonator.h (the filters),
// envelope.h (breakpoint envelopes). Nothing here depends on the music engine.
#pragma once

#include "speech/ensemble.h"
#include "speech/envelope.h"
#include "speech/error.h"
#include "speech/phoneme.h"
#include "speech/phrase.h"
#include "speech/sing.h"
#include "speech/syllable.h"
#include "speech/voice.h"
