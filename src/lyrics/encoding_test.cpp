#include "lyrics/encoding.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "lyrics/code_pages.h"

#if __has_include(<iconv.h>)
#include <iconv.h>

// The code-page tables are data generated once from Python's codecs; iconv
// must agree with every byte. One byte at a time, since iconv's Windows-1255
// joins a letter and its points into one presentation form.
TEST(CodePages, MatchIconv) {
  for (auto [name, table] : {std::pair{"CP1255", &lyrics::kWindows1255},
                             std::pair{"CP1252", &lyrics::kWindows1252}}) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    for (int b = 0x80; b <= 0xFF; b++) {
      char in[1] = {static_cast<char>(b)};
      unsigned char out[8] = {};
      char* ip = in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Letters that may take a point wait in iconv's state until flushed.
      bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
      char32_t want = ok && ol == 4 ? out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24 : 0xFFFD;
      EXPECT_EQ(static_cast<char32_t>((*table)[b - 0x80]), want) << name << " byte " << b;
    }
    iconv_close(cd);
  }
}
#endif

TEST(DecodeText, Table) {
  struct Case {
    std::string bytes, text, encoding;
  } cases[] = {
      {"plain", "plain", "utf-8"},
      {"\xEF\xBB\xBFשלום", "שלום", "utf-8 bom"},
      {"\xEF\xBB\xBF\xFFok", "\uFFFDok", "utf-8 bom"},  // a broken byte after the mark
      {std::string("\xFF\xFEh\0i\0", 6), "hi", "utf-16le"},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00\x05\xD0", 8), "😀א", "utf-16be"},  // a pair
      {std::string("\xFF\xFE\x00\xD8x\0!", 7), "\uFFFDx\uFFFD", "utf-16le"},  // lone, odd
      {"\xF9\xEC\xE5\xED", "שלום", "windows-1255"},
      {"caf\xE9 cr\xE8me", "café crème", "windows-1252"},  // accents inside Latin words
      {"caf\xE9 \xF9\xEC\xE5\xED", "cafי שלום", "windows-1255"},  // Hebrew wins a tie
      // The whole text decides, not one byte: a lone accented letter between
      // spaces is a word of its own in French and Portuguese.
      {"Je vais \xE0 Paris", "Je vais à Paris", "windows-1252"},
      {"CE FILM RELATE DES \xC9V\xC9NEMENTS", "CE FILM RELATE DES ÉVÉNEMENTS", "windows-1252"},
      {"Ol\xE1, voc\xEA \xE9 meu cora\xE7\xE3o", "Olá, você é meu coração", "windows-1252"},
      {"\xBFQu\xE9 pasa? Ma\xF1" "ana \xA1s\xED!", "¿Qué pasa? Mañana ¡sí!", "windows-1252"},
      {"Gr\xF6\xDF" "e \xFC" "ber alles", "Größe über alles", "windows-1252"},
      {"\xF9\xC8\xD1\xEC\xE5\xC9\xED \xF2\xE5\xEC\xC8\xED", "שָׁלוֹם עולָם", "windows-1255"},  // points
      {"I love \xE0\xE4\xE1\xE4 you", "I love אהבה you", "windows-1255"},
      {"\xE0 \xE1", "à á", "windows-1252"},  // nothing but lone bytes: no Hebrew word
  };
  for (const Case& c : cases) {
    lyrics::DecodedText d = lyrics::decodeText(c.bytes);
    EXPECT_EQ(d.text, c.text) << c.text;
    EXPECT_EQ(lyrics::encodingName(d.encoding), c.encoding) << c.text;
  }
}
