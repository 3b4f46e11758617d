/*
 * Builds a ZIP archive in memory. Each entry is compressed whole before its local header is
 * written, so checksum and sizes are already known and nothing has to be patched later. The same
 * values and the entry's offset are kept in a list, which finishing replays as the central
 * directory before it adds the end record and hands the string over.
 */
#include "export/zip.h"

#include <limits>

#include <zlib.h>

namespace exports {

namespace {

// put32 writes the low byte first, so this signature lands in the archive as 50 4b 03 04, which
// starts with "PK".
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint16_t kVersion = 20;  // 2.0: Deflate
constexpr uint16_t kDeflate = 8;

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool fits32(size_t n) { return n <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

std::expected<std::string, base::Error> deflateRaw(std::string_view data) {
  z_stream z{};
  // Negative window bits make zlib leave out its own header and checksum trailer; a ZIP entry
  // holds the bare Deflate stream.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return base::fail("zip: deflate init");
  }
  // deflateBound gives the largest possible output, so one call with Z_FINISH can complete the
  // stream and no loop is needed.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int r = deflate(&z, Z_FINISH);
  size_t written = z.total_out;
  deflateEnd(&z);
  if (r != Z_STREAM_END) return base::fail("zip: deflate");
  out.resize(written);
  return out;
}

base::Status ZipWriter::add(std::string_view name, std::string_view data) {
  // Name length and entry count are stored in 16-bit fields, hence the limit of 65535 for both.
  if (name.empty() || name.size() > 0xffff || entries_.size() >= 0xffff) {
    return base::fail("zip: bad entry");
  }
  // The present size of out_ becomes this entry's offset, a 32-bit field like the sizes. The
  // checks and the compression come before the first write, so an entry refused here leaves the
  // archive as it was.
  if (!fits32(data.size()) || !fits32(out_.size())) return base::fail("zip: too large");
  auto packed = deflateRaw(data);
  if (!packed) return std::unexpected(packed.error());
  if (!fits32(packed->size())) return base::fail("zip: too large");

  Entry e;
  e.name = std::string(name);
  e.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.packed = static_cast<uint32_t>(packed->size());
  e.size = static_cast<uint32_t>(data.size());
  e.offset = static_cast<uint32_t>(out_.size());

  put32(out_, kLocalSig);
  put16(out_, kVersion);
  put16(out_, 0);  // flags
  put16(out_, kDeflate);
  put16(out_, 0);  // time
  put16(out_, 0);  // date
  put32(out_, e.crc);
  put32(out_, e.packed);
  put32(out_, e.size);
  put16(out_, static_cast<uint16_t>(e.name.size()));
  put16(out_, 0);  // extra field length
  out_ += e.name;
  out_ += *packed;
  entries_.push_back(std::move(e));
  return {};
}

std::expected<std::string, base::Error> ZipWriter::finish() {
  if (!fits32(out_.size())) return base::fail("zip: too large");
  auto start = static_cast<uint32_t>(out_.size());
  for (const Entry& e : entries_) {
    put32(out_, kCentralSig);
    put16(out_, kVersion);  // made by
    put16(out_, kVersion);  // needed
    put16(out_, 0);         // flags
    put16(out_, kDeflate);
    put16(out_, 0);  // time
    put16(out_, 0);  // date
    put32(out_, e.crc);
    put32(out_, e.packed);
    put32(out_, e.size);
    put16(out_, static_cast<uint16_t>(e.name.size()));
    put16(out_, 0);  // extra
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, e.offset);
    out_ += e.name;
  }
  // Checked again because the directory has made the archive longer since the first test.
  if (!fits32(out_.size())) return base::fail("zip: too large");
  auto directorySize = static_cast<uint32_t>(out_.size() - start);
  auto count = static_cast<uint16_t>(entries_.size());
  put32(out_, kEndSig);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the directory
  // Entries on this disk, then entries in total: equal, since the archive has a single disk.
  put16(out_, count);
  put16(out_, count);
  put32(out_, directorySize);
  put32(out_, start);
  put16(out_, 0);  // comment
  std::string archive = std::move(out_);
  // A moved-from string has unspecified contents, so it is cleared explicitly before the writer is
  // used again.
  out_.clear();
  entries_.clear();
  return archive;
}

}  // namespace exports
