// A song's waveform: for each bucket of a few milliseconds of its mixed-down
// audio, the lowest and the highest sample. The page works them out once and
// stores them beside the song, so that the next opening draws at once.
//
// The stored form, little-endian:
//   bytes 0-3   "LYPK"
//   bytes 4-5   version, 1
//   bytes 6-7   bucket length in milliseconds, 1 to 1,000
//   bytes 8-11  count of buckets, 1 to `kMaxPeakBuckets`
//   then `count` pairs of signed bytes: min, max (min <= max), full scale 127.
// Anything else is refused whole; nothing of it is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace store {

inline constexpr size_t kPeaksHeader = 12;
// A 30-minute song at 10 ms buckets.
inline constexpr size_t kMaxPeakBuckets = 30 * 60 * 100;
inline constexpr size_t kMaxPeaksBytes = kPeaksHeader + 2 * kMaxPeakBuckets;

// Whether `data` is a whole peaks file as described above; the error says
// what is wrong with it (in Hebrew, for the user).
base::Status checkPeaks(std::string_view data);

// Stores the peaks of the song `id` as its folder's "peaks.bin", through a
// temporary file and one rename, after `checkPeaks`. The song must exist;
// its folder is never made here. Errors: "not found" for an identifier that
// `validID` refuses, "השיר לא נמצא" for a song without a record, the
// `checkPeaks` error, or the disk's.
base::Status savePeaks(const std::string& id, std::string_view data);

// The stored peaks of the song `id`. "not found" for an identifier that
// `validID` refuses; `kNoPeaks` when the song has none (or does not exist).
std::expected<std::string, base::Error> loadPeaks(const std::string& id);

inline constexpr std::string_view kNoPeaks = "אין גל קול שמור לשיר הזה";

}  // namespace store
