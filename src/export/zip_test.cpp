/*
 * Checks the ZIP writer in two ways: by reading an archive's bytes at fixed offsets and inflating
 * its entries with zlib, and by giving an archive to unzip and Python's zipfile module. The byte
 * check carries one running position through local headers, directory and end record, so a field
 * of the wrong width upsets what comes after it. The second test needs unzip and python3 to be
 * installed.
 */
#include "export/zip.h"

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/shell.h"
#include "support/temp_home.h"

namespace {

// Takes the bytes from the highest down, so 50 4b 03 04 reads as 0x04034b50. Without the unsigned
// cast, a byte from 0x80 up could be sign-extended and overwrite the higher bits.
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}
uint16_t get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

// `size` must be the exact unpacked length: a longer stream does not reach its end in this buffer,
// and the marker text returned then fails the caller's comparison.
std::string inflateRaw(const std::string& packed, size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : "<inflate failed>";
}

}  // namespace

TEST(ZipWriter, HeadersDirectoryAndEndRecord) {
  std::string big;
  for (int i = 0; i < 5000; i++) big += "line " + std::to_string(i % 7) + "\n";
  exports::ZipWriter zip;
  ASSERT_TRUE(zip.add("b/first.xml", "<x/>"));
  ASSERT_TRUE(zip.add("a.txt", big));
  ASSERT_TRUE(zip.add("empty", ""));
  auto archive = zip.finish();
  ASSERT_TRUE(archive);
  const std::string& z = *archive;

  // Walk the local headers in order and check each against its data.
  struct Want {
    std::string name, data;
  } want[] = {{"b/first.xml", "<x/>"}, {"a.txt", big}, {"empty", ""}};
  size_t at = 0;
  std::vector<size_t> offsets;
  for (const auto& w : want) {
    // Remembered for the directory check below, where each record must point back to this
    // position.
    offsets.push_back(at);
    ASSERT_EQ(get32(z, at), 0x04034b50u);
    EXPECT_EQ(get16(z, at + 8), 8) << "method";
    EXPECT_EQ(get16(z, at + 10), 0) << "time";
    EXPECT_EQ(get16(z, at + 12), 0) << "date";
    uint32_t crc = get32(z, at + 14), packed = get32(z, at + 18), size = get32(z, at + 22);
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(w.data.data()),
                         static_cast<uInt>(w.data.size())));
    EXPECT_EQ(size, w.data.size());
    uint16_t nameLen = get16(z, at + 26);
    EXPECT_EQ(z.substr(at + 30, nameLen), w.name);
    EXPECT_EQ(get16(z, at + 28), 0) << "extra";
    std::string data = z.substr(at + 30 + nameLen, packed);
    EXPECT_EQ(inflateRaw(data, size), w.data) << w.name;
    // A local header has 30 fixed bytes before the name. For "b/first.xml", 11 bytes long, the
    // packed data starts at 41.
    at += 30 + nameLen + packed;
  }
  // `big` is 5000 lines of 7 bytes, 35000 in all, so its packed size must stay below 3500, which
  // only real compression achieves.
  EXPECT_LT(get32(z, offsets[1] + 18), big.size() / 10) << "compressed";

  // The central directory follows, one record per entry pointing back.
  size_t dir = at;
  for (size_t i = 0; i < 3; i++) {
    ASSERT_EQ(get32(z, at), 0x02014b50u);
    EXPECT_EQ(get16(z, at + 10), 8);
    EXPECT_EQ(get32(z, at + 12), 0u) << "time and date";
    EXPECT_EQ(get32(z, at + 42), offsets[i]);
    uint16_t nameLen = get16(z, at + 28);
    EXPECT_EQ(z.substr(at + 46, nameLen), want[i].name);
    at += 46 + nameLen;
  }
  // The end record takes 22 bytes when it has no comment, so nothing may follow it.
  ASSERT_EQ(z.size(), at + 22);
  EXPECT_EQ(get32(z, at), 0x06054b50u);
  EXPECT_EQ(get16(z, at + 8), 3);
  EXPECT_EQ(get16(z, at + 10), 3);
  // `at` now stands at the end record, just past the directory, so the difference is the
  // directory's length.
  EXPECT_EQ(get32(z, at + 12), at - dir);
  EXPECT_EQ(get32(z, at + 16), dir);
}

TEST(ZipWriter, IndependentReadersAcceptTheArchive) {
  TempHome home;
  std::string binary;
  // The values cycle through 0 to 250, covering zero bytes and bytes above 0x7f, and 70000 bytes
  // is more than a 16-bit size could express. The largest product, about 554 million, still fits
  // an int.
  for (int i = 0; i < 70000; i++) binary += static_cast<char>((i * 7919) % 251);
  exports::ZipWriter zip;
  std::string xml = "<?xml version=\"1.0\"?><a>שלום</a>";
  ASSERT_TRUE(zip.add("one.xml", xml));
  ASSERT_TRUE(zip.add("dir/two.bin", binary));
  auto archive = zip.finish();
  ASSERT_TRUE(archive);
  std::string path = home / "t.zip";
  writeTestFile(path, *archive);
  writeTestFile(home / "two.bin", binary);

  auto [out, code] = runShell("unzip -t '" + path + "' 2>&1");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;

  auto [py, pyCode] = runShell(
      "python3 -c 'import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, i.date_time[0], i.file_size)\n"
      "assert z.read(\"dir/two.bin\") == open(sys.argv[2], \"rb\").read()\n"
      "' '" +
      path + "' '" + home / "two.bin" + "' 2>&1");
  EXPECT_EQ(pyCode, 0) << py;
  // 8 is the number of the Deflate method. ZIP dates count years from 1980, so a zero date field
  // reads back as 1980.
  EXPECT_EQ(py, "one.xml 8 1980 " + std::to_string(xml.size()) + "\ndir/two.bin 8 1980 70000\n");
}
