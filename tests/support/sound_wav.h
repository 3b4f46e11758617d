// WAV files for the tests of the song's sound (store/sound.h).
#pragma once

#include <cstdint>
#include <string>

// A canonical 44-byte-header PCM WAV of `samples` frames of a ramp, in the
// format given; `declared` (when not ~0) is written as the data length
// instead of the true one.
std::string soundWav(uint32_t samples, uint32_t rate = 16000, uint16_t channels = 1,
                     uint16_t bits = 16, uint32_t declared = ~0u);
