#include "assets/assets.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Chunk {
  std::string type;
  std::string_view data;
};

uint32_t byteAt(std::string_view s, size_t at) { return static_cast<unsigned char>(s[at]); }

uint32_t be32(std::string_view s, size_t at) {
  return byteAt(s, at) << 24 | byteAt(s, at + 1) << 16 | byteAt(s, at + 2) << 8 | byteAt(s, at + 3);
}

uint32_t le16(std::string_view s, size_t at) { return byteAt(s, at) | byteAt(s, at + 1) << 8; }

uint32_t le24(std::string_view s, size_t at) { return le16(s, at) | byteAt(s, at + 2) << 16; }

uint32_t le32(std::string_view s, size_t at) { return le24(s, at) | byteAt(s, at + 3) << 24; }

// The chunks after the PNG signature. Each must lie inside the data and
// carry a correct CRC, and the last must end exactly at the end of the data.
std::vector<Chunk> pngChunks(std::string_view png) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at < png.size()) {
    if (png.size() - at < 12) {
      ADD_FAILURE() << "chunk header cut off at " << at;
      break;
    }
    uint32_t len = be32(png, at);
    if (len > png.size() - at - 12) {
      ADD_FAILURE() << "chunk at " << at << " runs past the end";
      break;
    }
    std::string_view typeAndData = png.substr(at + 4, 4 + len);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size());
    EXPECT_EQ(crc, be32(png, at + 8 + len)) << "CRC of chunk at " << at;
    chunks.push_back({std::string(typeAndData.substr(0, 4)), typeAndData.substr(4)});
    at += 12 + len;
  }
  return chunks;
}

// The chunks inside a RIFF WEBP file, each padded to an even length; the
// last must end exactly at the end of the data.
std::vector<Chunk> webpChunks(std::string_view webp) {
  std::vector<Chunk> chunks;
  size_t at = 12;
  while (at < webp.size()) {
    if (webp.size() - at < 8) {
      ADD_FAILURE() << "chunk header cut off at " << at;
      break;
    }
    uint32_t len = le32(webp, at + 4);
    size_t padded = len + (len & 1);
    if (padded > webp.size() - at - 8) {
      ADD_FAILURE() << "chunk at " << at << " runs past the end";
      break;
    }
    chunks.push_back({std::string(webp.substr(at, 4)), webp.substr(at + 8, len)});
    at += 8 + padded;
  }
  return chunks;
}

}  // namespace

TEST(Assets, EmblemIs192Square8BitRGBAPNG) {
  std::string_view png = assets::emblem;
  ASSERT_GT(png.size(), 8u + 25u + 12u);
  ASSERT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));

  std::vector<Chunk> chunks = pngChunks(png);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");

  std::string_view ihdr = chunks.front().data;
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(be32(ihdr, 0), 192u);   // width
  EXPECT_EQ(be32(ihdr, 4), 192u);   // height
  EXPECT_EQ(byteAt(ihdr, 8), 8u);   // bit depth
  EXPECT_EQ(byteAt(ihdr, 9), 6u);   // colour type: RGB with alpha
  EXPECT_EQ(byteAt(ihdr, 12), 0u);  // not interlaced

  // The image data must inflate to exactly the rows the header promises:
  // each row is a filter byte and 192 pixels of four bytes.
  std::string compressed;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") compressed += c.data;
  }
  ASSERT_FALSE(compressed.empty());
  const size_t rows = 192 * (1 + 192 * 4);
  std::string raw(rows + 1, '\0');
  uLongf rawLen = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  EXPECT_EQ(rawLen, rows);
}

TEST(Assets, LogoIsExtendedLossyWebPWithAlpha800By762) {
  std::string_view webp = assets::logo;
  ASSERT_GT(webp.size(), 12u);
  ASSERT_EQ(webp.substr(0, 4), "RIFF");
  ASSERT_EQ(webp.substr(8, 4), "WEBP");
  EXPECT_EQ(le32(webp, 4), webp.size() - 8);

  std::vector<Chunk> chunks = webpChunks(webp);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "VP8X");
  EXPECT_EQ(chunks[1].type, "ALPH");
  ASSERT_EQ(chunks[2].type, "VP8 ");

  std::string_view vp8x = chunks[0].data;
  ASSERT_EQ(vp8x.size(), 10u);
  EXPECT_TRUE(byteAt(vp8x, 0) & 0x10) << "alpha flag";
  EXPECT_EQ(le24(vp8x, 4) + 1, 800u);  // canvas width
  EXPECT_EQ(le24(vp8x, 7) + 1, 762u);  // canvas height

  EXPECT_GT(chunks[1].data.size(), 1u) << "alpha plane";

  // The lossy frame itself: a key frame of the canvas size.
  std::string_view vp8 = chunks[2].data;
  ASSERT_GE(vp8.size(), 10u);
  EXPECT_EQ(byteAt(vp8, 0) & 1, 0u) << "key frame";
  EXPECT_EQ(vp8.substr(3, 3), "\x9d\x01\x2a");
  EXPECT_EQ(le16(vp8, 6) & 0x3fff, 800u);
  EXPECT_EQ(le16(vp8, 8) & 0x3fff, 762u);
}
