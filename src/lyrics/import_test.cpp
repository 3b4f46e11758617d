#include "lyrics/import.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>

#include "support/fixtures.h"

namespace {

constexpr std::string_view kNotLyrics = "הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)";

// The shortest text that reads back as `v`.
std::string num(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "start-end text / trans ¶" per line, "¶" marking a stanza's first line.
std::string describe(const std::vector<store::Line>& lines) {
  std::string out;
  for (const store::Line& l : lines) {
    if (!out.empty()) out += '\n';
    out += num(l.Start) + "-" + num(l.End) + " " + l.Text;
    if (!l.Trans.empty()) out += " / " + l.Trans;
    if (l.Stanza) out += " ¶";
  }
  return out;
}

struct Expect {
  std::string format, encoding, title, lines;  // format "" expects the not-lyrics error
};

// One entry per file under tests/fixtures/lyrics.
const std::map<std::string, Expect, std::less<>> kExpected = {
    {"lrc_basic.lrc",
     {"lrc", "utf-8", "Morning Song",
      "1-4.5 Good morning\n4.5-9 Sun is up\n9-13 Time to go"}},
    // [offset:+500] shows lines half a second earlier; two tags give two
    // lines; [mm:ss:xx]; word tags dropped; a blank line begins a stanza,
    // and the line before it ends by its ten letters, not at the stanza.
    {"lrc_tags_offset_crlf.lrc",
     {"lrc", "utf-8", "",
      "9.5-12 Chorus line\n12-13.4 Second line\n19.75-29.5 After a break ¶\n"
      "29.5-33.5 Chorus line"}},
    {"lrc_bilingual.lrc",
     {"lrc", "utf-8", "Hello", "1-3 Hello / שלום\n3-7 World / עולם"}},
    {"lrc_meta_only.lrc", {}},
    // The A2 layout, background voices, a voice prefix before inline word
    // tags that move the line to its first word, a line of word tags alone,
    // an empty timed line; three lines at one time are no pair.
    {"lrc_a2_voices_bg.lrc",
     {"lrc", "utf-8", "",
      "12.46-13.1 Sample lyrics\n13.1-21.1 (ooh)\n71-80 x y\n80-90 al\n90-94 \n90-94 שלום\n90-94 Peace"}},
    // The file's own ends stay, a short gap too; SubRip's own tags go, other
    // text in angle brackets stays.
    {"srt_basic.srt",
     {"srt", "utf-8", "", "1-3.5 First line\n4-6 Second line goes <on>"}},
    {"srt_bom_crlf_hours_no_numbers.srt",
     {"srt", "utf-8 bom", "", "3723.25-3725 Line one\n3726-3728 Line two"}},
    // Arrows, full-width signs and junk read; a dialogue cue kept apart;
    // text after a blank line kept with its cue; a broken cue skipped.
    {"srt_lenient_skipped.srt",
     {"srt", "utf-8", "", "1-2 - Hi & bye\n1-2 - Ho\n3-4.5 x more"}},
    {"srt_overlap_unordered.srt",
     {"srt", "utf-8", "", "1-5 Earlier\n5-9 Later"}},
    {"srt_windows1255.srt",
     {"srt", "windows-1255", "", "1-2 \u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd עולם!"}},
    // Only a second line in Hebrew under a first that is not is a translation.
    {"srt_two_languages.srt",
     {"srt", "utf-8", "", "1-3 Hello world / שלום עולם\n3-5 שלום Hello"}},
    {"vtt_tags_blocks.vtt",
     {"vtt", "utf-8", "", "1-3 Hello & goodbye\n3.5-5 Karaoke words <3"}},
    {"vtt_lenient_unplaced.vtt", {"vtt", "utf-8", "", "1-2 a b\n3-4 c"}},
    {"txt_stanzas_utf16le.txt",
     {"txt", "utf-16le", "", "0-0 שורה ראשונה\n0-0 שורה שנייה\n0-0 פזמון ¶"}},
    {"txt_utf16be_no_final_newline.txt", {"txt", "utf-16be", "", "0-0 Hello\n0-0 World"}},
    {"txt_windows1252_cr.txt",
     {"txt", "windows-1252", "", "0-0 Café au lait\n0-0 Crème brûlée"}},
    {"txt_windows1255_no_niqqud.txt",
     {"txt", "windows-1255", "", "0-0 אהבה\n0-0 בלי סוף"}},
    {"binary.bin", {}},
    {"empty.txt", {}},
    {"blank.srt", {}},
    // Named as subtitles but holding no times: refused, not read as text.
    {"plain_named.srt", {}},
};

}  // namespace

TEST(Import, Fixtures) {
  for (const Fixture& f : lyricFixtures()) {
    SCOPED_TRACE(f.name);
    auto want = kExpected.find(f.name);
    ASSERT_NE(want, kExpected.end()) << "add the fixture's expected lines to this table";
    auto got = lyrics::importLyrics(f.bytes, f.name);
    if (want->second.format.empty()) {
      ASSERT_FALSE(got) << describe(got->Lines);
      EXPECT_EQ(got.error().message, kNotLyrics);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->Format, want->second.format);
    EXPECT_EQ(lyrics::encodingName(got->encoding), want->second.encoding);
    EXPECT_EQ(got->Title, want->second.title);
    EXPECT_EQ(describe(got->Lines), want->second.lines);
  }
  EXPECT_EQ(lyricFixtures().size(), kExpected.size()) << "a table entry without its file";
}

TEST(Import, TheLimitsNameTheLine) {
  auto lrc = [](size_t lines, size_t textLength) {
    std::string s = "[ti:" + std::string(130, 'T') + "]\n";
    for (size_t i = 0; i < lines; i++) {
      char tag[48];  // room for any size_t, so the compiler sees no truncation
      std::snprintf(tag, sizeof tag, "[%02zu:%02zu.00]", i / 60, i % 60);
      s += tag + std::string(textLength, 'x') + "\n";
    }
    return s;
  };
  auto ok = lyrics::importLyrics(lrc(2000, 400), "a.lrc");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->Lines.size(), 2000u);
  EXPECT_EQ(ok->Title, std::string(120, 'T'));  // cut, not refused

  struct Case {
    std::string bytes, message;
  } cases[] = {
      {lrc(2001, 1), "יותר מדי שורות: אפשר עד 2,000, והקובץ עובר את המגבלה בשורה 2002"},
      {"[00:01.00]a\n[00:02.00]" + std::string(200, 'x') + std::string(201, 'y') + "\n",
       "שורה 2 בקובץ ארוכה מדי: אפשר עד 400 תווים בשורה"},
      {"1\n00:00:01,000 --> 00:00:02,000\nshort\n" + std::string(401, 'x') + "\nשלום\n",
       "שורה 2 בקובץ ארוכה מדי: אפשר עד 400 תווים בשורה"},
      {"\n\n" + std::string(200, 'a') + std::string(201, 'b'),
       "שורה 3 בקובץ ארוכה מדי: אפשר עד 400 תווים בשורה"},
      {"[600:00.00]ten hours\n[600:00.01]just past\n", "הזמן בשורה 2 בקובץ עובר את 10 השעות"},
  };
  for (const Case& c : cases) {
    auto r = lyrics::importLyrics(c.bytes, "song");
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// A2 word tags become the line's word times where every word has its own
// and they fit the line; otherwise the line keeps only its own times.
TEST(Import, WordTagsBecomeWordTimes) {
  struct Case {
    std::string what, lrc;
    std::vector<std::vector<double>> words;
  };
  const Case cases[] = {
      {"every word tagged", "[00:01.00]<00:01.00>שלום <00:01.60>לך <00:02.25>עולם\n[00:04.00]next",
       {{1, 1.6, 2.25}, {}}},
      {"a closing tag after the last word", "[00:01.00]<00:01.00>one <00:01.50>two <00:02.00>\n[00:03.00]x",
       {{1, 1.5}, {}}},
      {"the offset moves the words too", "[offset:+500]\n[00:01.50]<00:01.50>one <00:02.00>two\n[00:04.00]x",
       {{1, 1.5}, {}}},
      {"a word without a tag", "[00:01.00]<00:01.00>one two <00:02.00>three\n[00:04.00]x", {{}, {}}},
      {"a tag inside a word", "[00:01.00]<00:01.00>wo<00:01.20>rd <00:02.00>two\n[00:04.00]x", {{}, {}}},
      {"the first word after the line's time", "[00:01.00]<00:01.40>one <00:02.00>two\n[00:04.00]x",
       {{1.4, 2}, {}}},
      {"a word past the next line", "[00:01.00]<00:01.00>one <00:05.00>two\n[00:04.00]x", {{}, {}}},
      // Within 5 ms either way the first word takes the line's time; past
      // that the line starts at its first word.
      {"the first word 5 ms late", "[00:01.00]<00:01.005>one <00:02.00>two\n[00:04.00]x",
       {{1, 2}, {}}},
      {"the first word 5 ms early", "[00:01.00]<00:00.995>one <00:02.00>two\n[00:04.00]x",
       {{1, 2}, {}}},
      {"the first word 6 ms late", "[00:01.00]<00:01.006>one <00:02.00>two\n[00:04.00]x",
       {{1.006, 2}, {}}},
      {"the first word 6 ms early", "[00:01.00]<00:00.994>one <00:02.00>two\n[00:04.00]x",
       {{0.994, 2}, {}}},
      {"two time tags on the line", "[00:01.00][00:06.00]<00:01.00>one <00:02.00>two\n[00:04.00]x",
       {{}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = lyrics::importLyrics(c.lrc, "a.lrc");
    ASSERT_TRUE(got) << got.error().message;
    std::vector<std::vector<double>> words;
    for (const store::Line& l : got->Lines) words.push_back(l.Words);
    EXPECT_EQ(words, c.words);
  }
}

// The ends a file gives are marked as given, so that the song view's end rule
// keeps them; an end the file leaves unusable, and every LRC end, is the rule's.
TEST(Import, TheFilesOwnEndsAreMarkedGiven) {
  struct Case {
    const char* what;
    std::string bytes, name;
    std::vector<bool> given;
  } cases[] = {
      {"SubRip: a close gap and a long cue; an end before its start",
       "1\n00:00:01,000 --> 00:00:02,500\na\n\n2\n00:00:03,000 --> 00:00:17,000\nb\n\n"
       "3\n00:00:20,000 --> 00:00:19,000\nc\n",
       "a.srt", {true, true, false}},
      {"WebVTT", "WEBVTT\n\n00:01.000 --> 00:02.500\na\n\n00:03.000 --> 00:04.000\nb\n", "a.vtt",
       {true, true}},
      {"LRC gives no ends", "[00:01.00]a\n[00:03.00]b\n", "a.lrc", {false, false}},
  };
  for (const Case& c : cases) {
    auto got = lyrics::importLyrics(c.bytes, c.name);
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    std::vector<bool> given;
    for (const store::Line& l : got->Lines) given.push_back(l.EndSet);
    EXPECT_EQ(given, c.given) << c.what << "\n" << describe(got->Lines);
  }
}
