/*
 * Pins the text the exporters write by building small projects in memory and comparing the output
 * with literal strings, so a changed separator, blank line or tag order shows up here. The timed
 * kinds are checked for rounding, time order, translation flags, escaping and right-to-left marks,
 * the plain sheet for stanza breaks and stored order. Cases from the shared rule table are
 * compared as line indexes instead of text.
 */
#include "export/text.h"

#include <gtest/gtest.h>

#include "export/credit.h"
#include "export/sheet.h"
#include "support/rule_tables.h"

namespace {

store::Project song(std::vector<store::Line> lines, std::string title = "Song") {
  store::Project p;
  p.Title = std::move(title);
  p.Lines = std::move(lines);
  return p;
}

}  // namespace

TEST(Clock, RoundsToMillisecondsWithoutWrappingHours) {
  struct Case {
    double s;
    const char* want;
  } cases[] = {
      {0, "00:00:00,000"},          {3661.0005, "01:01:01,001"}, {2.5, "00:00:02,500"},
      {36000, "10:00:00,000"},      {83.4567, "00:01:23,457"},   {0.0004, "00:00:00,000"},
      {59.9996, "00:01:00,000"},    {360000, "100:00:00,000"},
  };
  // 59.9996 s is 59999.6 ms, which rounds to 60000 before it is split into fields, so the carry
  // reaches the minutes and the seconds never read 60.
  for (const auto& c : cases) EXPECT_EQ(exports::clock(c.s, ","), c.want) << c.s;
  EXPECT_EQ(exports::clock(1.5, "."), "00:00:01.500");
  // A record edited by hand can hold anything: no negative fields, no overflow.
  EXPECT_EQ(exports::clock(-2, ","), "00:00:00,000");
  // Only the sign is checked: the value is capped at 9e18 ms before it becomes an integer, so the
  // hours are a very long positive number.
  EXPECT_EQ(exports::clock(1e300, ",").find('-'), std::string::npos);
}

TEST(ToSRT, NumbersEveryCueAndEndsEachWithAnEmptyLine) {
  store::Project p = song({{1, 2.5, "first", ""}, {83.4567, 90, "second", ""}});
  EXPECT_EQ(exports::toSRT(p, false, false),
            "1\n00:00:01,000 --> 00:00:02,500\nfirst\n\n"
            "2\n00:01:23,457 --> 00:01:30,000\nsecond\n\n");
}

TEST(ToSRT, CueTextFollowsTheTwoFlags) {
  // The second line has no translation, so it must fall back to its own text under every flag
  // pair, even translation only.
  store::Project p = song({{0, 1, "sung", "תרגום"}, {1, 2, "bare", ""}});
  struct Case {
    bool trans, only;
    const char* first;
    const char* second;
  } cases[] = {
      {false, false, "sung", "bare"},
      {true, false, "sung\nתרגום", "bare"},
      {false, true, "תרגום", "bare"},
      {true, true, "תרגום", "bare"},
  };
  // With both flags set, translation only wins, because the cue text tests it first.
  for (const auto& c : cases) {
    std::string want = "1\n00:00:00,000 --> 00:00:01,000\n" + std::string(c.first) +
                       "\n\n2\n00:00:01,000 --> 00:00:02,000\n" + c.second + "\n\n";
    EXPECT_EQ(exports::toSRT(p, c.trans, c.only), want) << c.trans << c.only;
  }
}

TEST(ToLRC, HeaderThenRoundedStartTimes) {
  // Stored out of time order on purpose: the output must be sorted by start. The line at 6000 s
  // has no text but still gets its tag, unlike in SubRip, where it would write no cue.
  store::Project p = song(
      {{12.345, 13, "a", "x"}, {59.996, 61, "b", ""}, {6000, 6001, "", ""}, {0.004, 1, "c", ""}},
      "My Song");
  // In hundredths, 0.004 s is 0.4 and rounds to 0, 12.345 s gives 1235, and 59.996 s gives 6000,
  // which carries into the minute.
  EXPECT_EQ(exports::toLRC(p), "[ti:My Song]\n[by:Tavrinel \u00b7 tavrinel.com]\n"
                                   "[00:00.00]c\n[00:12.35]a\n[01:00.00]b\n[100:00.00]\n");
}

// An imported file's tags go back between the title and the maker, which
// stays the program's own; a tag that would not stay one is left out.
TEST(ToLRC, WritesTheFileTagsBack) {
  store::Project p = song({{1, 2, "a", ""}}, "T");
  // "By" shows that the key is compared in lower case, and "offset" is dropped because it would
  // shift the times. The last value holds a "]" and a line break, which would start a forged lyric
  // line.
  p.FileTags = {{"ar", "Artist"}, {"By", "x"}, {"offset", "500"}, {"al", "Album"},
                {"bad", "a]\n[00:00.00]b"}};
  std::string by = "[by:Tavrinel \u00b7 " + std::string(exports::kSiteHost) + "]\n";
  EXPECT_EQ(exports::toLRC(p), "[ti:T]\n[ar:Artist]\n[al:Album]\n" + by + "[00:01.00]a\n");
  // The expected head is exactly 30 characters long, so the substring must change with it.
  EXPECT_EQ(exports::toELRC(p).substr(0, 30), "[ti:T]\n[ar:Artist]\n[al:Album]\n");
}

TEST(ToVTT, HeaderDotBeforeMillisecondsAndEscapedMarkup) {
  store::Project p = song({{1, 2.5, "Rock & <roll> --> on", "רוק"}, {83.4567, 90, "bare", ""}});
  EXPECT_EQ(exports::toVTT(p, false, false),
            "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.500\nRock &amp; &lt;roll&gt; --&gt; on\n\n"
            "2\n00:01:23.457 --> 00:01:30.000\nbare\n\n");
  EXPECT_NE(exports::toVTT(p, true, false)
                .find("00:00:02.500\nRock &amp; &lt;roll&gt; --&gt; on\nרוק\n\n"),
            std::string::npos);
  // The trailing "2" is the next cue's number: it proves that the translation stands alone in its
  // cue.
  EXPECT_NE(exports::toVTT(p, false, true).find("00:00:02.500\nרוק\n\n2\n"), std::string::npos);
}

TEST(ToLRC, BilingualPutsTheTranslationUnderTheSameTime) {
  store::Project p = song({{1, 2, "Hello", "שלום"}, {3, 4, "again", ""}});
  std::string head = "[ti:Song]\n[by:Tavrinel \u00b7 tavrinel.com]\n";
  EXPECT_EQ(exports::toLRC(p, true), head + "[00:01.00]Hello\n[00:01.00]שלום\n[00:03.00]again\n");
  EXPECT_EQ(exports::toLRC(p, false), head + "[00:01.00]Hello\n[00:03.00]again\n");
}

TEST(RightToLeft, WrapsOnlyLinesWithHebrewInEveryTimedKind) {
  const std::string rle = "\u202B", pdf = "\u202C";
  EXPECT_EQ(exports::rightToLeft("שלום עולם!"), rle + "שלום עולם!" + pdf);
  EXPECT_EQ(exports::rightToLeft("OK, שלום"), rle + "OK, שלום" + pdf);
  // U+0580 and U+058F lie just below the Hebrew block and share the UTF-8 lead byte 0xD6 with its
  // first letters' points, so a test of the lead byte alone would wrap this text.
  for (const char* stays : {"Hello!", "3 - 20", "", "\u0580\u058F Armenian"}) {
    EXPECT_EQ(exports::rightToLeft(stays), stays);
  }
  store::Project p = song({{0, 1, "Hello", "שלום!"}});
  // Each text line is wrapped by itself, so "Hello" stays bare within the same cue.
  EXPECT_EQ(exports::toSRT(p, true, false, true),
            "1\n00:00:00,000 --> 00:00:01,000\nHello\n" + rle + "שלום!" + pdf + "\n\n");
  EXPECT_NE(exports::toVTT(p, false, true, true).find("\n" + rle + "שלום!" + pdf + "\n"),
            std::string::npos);
  // The time tag stays outside the embedding, since a mark before it would keep the line from
  // beginning with its tag.
  EXPECT_NE(exports::toLRC(p, true, true).find("[00:00.00]Hello\n[00:00.00]" + rle + "שלום!" + pdf),
            std::string::npos);
}

TEST(ToTXT, StanzasEmptyLinesAndCredit) {
  // From the end of "b" at 2 to the start of "c" at 6 is 4 s, over the 3.5 s limit, so a new
  // stanza begins there.
  store::Project p = song({{0, 1, "a", "א"}, {1, 2, "b", ""}, {6, 7, "c", "ג"}});
  std::string credit = exports::creditLine() + "\n";
  EXPECT_EQ(exports::toTXT(p, false), "Song\n\na\nb\n\nc\n\n" + credit);
  EXPECT_EQ(exports::toTXT(p, true), "Song\n\na\n    א\nb\n\nc\n    ג\n\n" + credit);
  EXPECT_EQ(exports::toTXT(song({{0, 1, "only", ""}}), false), "Song\n\nonly\n\n" + credit);
  // Without lines there are no stanzas, and the title's empty line is directly followed by the
  // credit.
  EXPECT_EQ(exports::toTXT(song({}), false), "Song\n\n" + credit);
}

TEST(Stanza, BoundaryIsStrictlyMoreThanThreeAndAHalfSeconds) {
  struct Case {
    double prevEnd, start;
    bool splits;
  } cases[] = {
      {1.0, 4.5, false},   // exactly 3.5
      {2.0, 5.51, true},   // 3.51
      {10.0, 4.0, false},  // overlap
      {0.0, 100.0, true},
  };
  for (const auto& c : cases) {
    std::vector<store::Line> lines = {{0, c.prevEnd, "x", ""}, {c.start, c.start + 1, "y", ""}};
    EXPECT_EQ(exports::startsStanza(lines, 1), c.splits) << c.prevEnd << " " << c.start;
    EXPECT_FALSE(exports::startsStanza(lines, 0));
  }
  // The user's own break splits without a pause; on the first line it is moot.
  std::vector<store::Line> marked = {{0, 1, "a", "", false, true}, {1, 2, "b", "", false, true}};
  EXPECT_FALSE(exports::startsStanza(marked, 0));
  // The second line starts just as the first ends, so only its mark can cause this split.
  EXPECT_TRUE(exports::startsStanza(marked, 1));
  // Lines out of order keep their order; the backwards jump starts nothing.
  store::Project p = song({{20, 21, "late", ""}, {1, 2, "early", ""}, {9, 10, "after", ""}});
  // From 21 back to 1 is a pause of -20 s, which joins the lines; from 2 to 9 is 7 s, which splits
  // them.
  EXPECT_EQ(exports::toTXT(p, false),
            "Song\n\nlate\nearly\n\nafter\n\n" + exports::creditLine() + "\n");
}

// The print page's script applies the same rule: the table is its tests' too.
TEST(Stanza, PauseTable) {
  for (const auto& c : ruleCases("stanza_pause.json")) {
    std::vector<store::Line> lines = tableLines(c["lines"]);
    std::vector<std::vector<size_t>> got;
    for (const auto& stanza : exports::stanzas(lines)) {
      got.emplace_back();
      // The stanzas hold pointers into `lines`, so subtracting its data pointer gives back each
      // line's index.
      for (const store::Line* l : stanza) got.back().push_back(static_cast<size_t>(l - lines.data()));
    }
    EXPECT_EQ(got, c["stanzas"].get<std::vector<std::vector<size_t>>>()) << c["what"].get<std::string>();
  }
}

TEST(Direction, FirstHebrewOrAsciiLetterDecides) {
  struct Case {
    const char* text;
    bool ltr;
  } cases[] = {
      {"Hello", true},
      {"שלום", false},
      {"123 שלום עולם", false},
      {"123", false},
      {"", false},
      {"...!", false},
      {"Love אהבה", true},
      {"אהבה Love", false},
      {"42 love", true},
      {"\u00e9t\u00e9 d'amour", true},  // é is neither; t decides
      {"\u0410\u0411", false},          // Cyrillic decides nothing
      {"\xff\xfe abc", true},           // stray bytes are skipped
  };
  for (const auto& c : cases) EXPECT_EQ(exports::leftToRight(c.text), c.ltr) << c.text;
}
