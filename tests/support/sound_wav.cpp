/*
 * Writes the header fields byte by byte in little-endian order, then data bytes whose pattern
 * repeats every 256.
 */
#include "support/sound_wav.h"

std::string soundWav(uint32_t samples, uint32_t rate, uint16_t channels, uint16_t bits,
                     uint32_t declared) {
  uint32_t block = channels * bits / 8;
  uint32_t data = samples * block;
  uint32_t length = declared == ~0u ? data : declared;
  std::string s;
  auto le = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  s += "RIFF";
  // 36 counts the header bytes after this field: 16 mono 16-bit samples give 32 data bytes, so 68
  // here and 76 in the whole file.
  le(36 + length, 4);
  s += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(channels, 2);
  le(rate, 4);
  le(rate * block, 4);
  le(block, 2);
  le(bits, 2);
  s += "data";
  le(length, 4);
  for (uint32_t i = 0; i < data; i++) s += static_cast<char>(i * 7);
  return s;
}
