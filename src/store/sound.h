// A song's sound as Gemini is sent it: 16 kHz, mono, 16-bit PCM in a WAV
// file, "sound.wav" beside the media. The page decodes the media and sends
// it once; it is far smaller than a video and no larger than the media's
// sound needs to be heard.
//
// The stored form is the canonical 44-byte header and the samples:
//   "RIFF", 36 + data length, "WAVE",
//   "fmt ", 16, format 1 (PCM), 1 channel, 16,000 Hz, 32,000 bytes a second,
//   block of 2, 16 bits,
//   "data", data length (even, at least one sample),
// then exactly that many bytes. Anything else is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/media_types.h"

namespace store {

inline constexpr size_t kSoundHeader = 44;
inline constexpr uint32_t kSoundRate = 16000;
// As large as a media file may be: over five hours of sound.
inline constexpr uint64_t kMaxSoundBytes = kMaxMediaBytes;

inline constexpr std::string_view kBadSound = "קובץ הקול לא תקין";
inline constexpr std::string_view kSoundFormat = "קובץ הקול צריך להיות WAV של 16kHz, מונו, 16 ביט";
inline constexpr std::string_view kSoundLength = "אורך קובץ הקול לא מתאים לכותרת שלו";
inline constexpr std::string_view kSoundTooLarge = "קובץ הקול גדול מדי";

// The data length a header declares, when `header` (the first
// `kSoundHeader` bytes) is the header above; else the reason, for the user.
std::expected<uint32_t, base::Error> checkSoundHeader(std::string_view header);

// Reads up to `n` bytes into `buf`; 0 at the end; an error when the bytes
// broke off.
using ByteReader = std::function<std::expected<size_t, base::Error>(char*, size_t)>;

// Stores the sound of the song `id`, read from `read` piece by piece, as
// its folder's "sound.wav" and sets the record's `Sound`. The body goes to
// a file of its own in `arrivalsFolder()`, flushed, without the song's lock
// (a slow page holds up nothing else of the song); then, under the lock,
// one rename puts it in the song's folder and the record is written. The
// header is checked before a byte is written and the length at the end; on
// any failure, and when the song was removed meanwhile, the file is removed
// and the song keeps what it had. Errors: "not found" for an identifier that `validID` refuses, "השיר לא
// נמצא" for a song without a record, the messages above, or the disk's.
base::Status saveSound(const std::string& id, const ByteReader& read);

}  // namespace store
