// The lock that keeps the changes of one song apart: its saves, the writing
// of its waveform and its removal. Songs are spread over a fixed set of
// locks by their identifier, so two songs rarely wait for each other and no
// lock is ever made or freed. Never take a song's lock while holding another.
#pragma once

#include <mutex>
#include <string_view>

namespace store {

std::mutex& songLock(std::string_view id);

}  // namespace store
