/*
 * Checks encoding and strict decoding against each other for every remainder of the length by
 * three, then encoding in pieces.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

TEST(Base64, PaddingAndPieces) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base::base64::encode(c.in), c.out) << c.in;
    EXPECT_EQ(base::base64::decode(c.out), c.in) << c.out;
  }
  // Pieces whose lengths divide by three encode like the whole.
  std::string whole = "the quick brown fox jumps";
  // A non-empty start shows that appending keeps what is there.
  std::string out = "x";
  base::base64::appendEncoded(out, whole.substr(0, 9));
  base::base64::appendEncoded(out, whole.substr(9, 3));
  // The last 13 bytes need not divide by three.
  base::base64::appendEncoded(out, whole.substr(12));
  EXPECT_EQ(out, "x" + base::base64::encode(whole));
}
