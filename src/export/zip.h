// A small ZIP writer into memory: every entry compressed with Deflate, no
// modification times (date and time fields zero), no extra fields. Enough
// for Office documents; no ZIP64, so the archive stays under 4 GiB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace exports {

class ZipWriter {
 public:
  // Appends an entry; entries stay in the order they are added.
  base::Status add(std::string_view name, std::string_view data);
  // Writes the central directory and the end record and gives the archive.
  // The writer is empty afterwards.
  std::expected<std::string, base::Error> finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint32_t packed = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
  };
  std::string out_;
  std::vector<Entry> entries_;
};

// Raw Deflate (no zlib header) of `data`.
std::expected<std::string, base::Error> deflateRaw(std::string_view data);

}  // namespace exports
