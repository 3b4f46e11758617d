/*
 * Hashes an identifier to one of 64 mutexes; different songs can share one, so nesting could
 * deadlock.
 */
#include "store/song_lock.h"

#include <array>
#include <functional>

namespace store {

std::mutex& songLock(std::string_view id) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<std::string_view>{}(id) % locks.size()];
}

}  // namespace store
