#include "export/pdf.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/folders.h"
#include "support/temp_home.h"

namespace {

// A stand-in browser: records its arguments, then writes `bytes` bytes to the
// path given by --print-to-pdf= (none when negative), after `sleep` seconds.
std::string fakeBrowser(const TempHome& home, int bytes, int sleep = 0) {
  std::string path = home / ("browser-" + std::to_string(bytes));
  std::ofstream(path) << "#!/bin/sh\n"
                      << "printf '%s\\n' \"$@\" > '" << home / "args" << "'\n"
                      << "sleep " << sleep << "\n"
                      << "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) "
                      << "out=\"${a#--print-to-pdf=}\";; esac; done\n"
                      << (bytes >= 0 ? "head -c " + std::to_string(bytes) +
                                           " /dev/zero > \"$out\"\n"
                                     : "")
                      << "exit 3\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

const auto kShort = std::chrono::milliseconds(20000);

}  // namespace

TEST(PrintToPDF, ArgumentsInTheirOrder) {
  TempHome home;
  std::string target = home / "out/Song.pdf";
  writeTestFile(target, "");
  ASSERT_TRUE(exports::printWith(fakeBrowser(home, 1000), "http://127.0.0.1:1/print?k=t&id=ab",
                                 target, kShort));
  std::ifstream in(home / "args");
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a);) args.push_back(a);
  ASSERT_GE(args.size(), 8u);
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + shell::dataDir() + "/pdf",
      "--virtual-time-budget=4000",
      "--print-to-pdf=" + target + ".part",
      "http://127.0.0.1:1/print?k=t&id=ab",
  };
  EXPECT_EQ(std::vector(args.begin(), args.begin() + 8), want);
  std::vector<std::string> extra(args.begin() + 8, args.end());
  if (geteuid() == 0) {
    EXPECT_EQ(extra, std::vector<std::string>{"--no-sandbox"});
  } else {
    EXPECT_TRUE(extra.empty());
  }
}

TEST(PrintToPDF, ThousandBytesAreAPdfAndReplaceTheTarget) {
  TempHome home;
  struct Case {
    int bytes;
    bool ok;
  } cases[] = {{999, false}, {1000, true}, {-1, false}, {0, false}};
  for (const auto& c : cases) {
    std::string target = home / ("t" + std::to_string(c.bytes) + ".pdf");
    writeTestFile(target, "reserved");
    auto s = exports::printWith(fakeBrowser(home, c.bytes), "http://x/", target, kShort);
    EXPECT_EQ(s.has_value(), c.ok) << c.bytes;
    EXPECT_FALSE(std::filesystem::exists(target + ".part")) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(std::filesystem::file_size(target), 1000u);
    } else {
      EXPECT_EQ(s.error().message, "no pdf") << c.bytes;
      EXPECT_EQ(readTestFile(target), "reserved") << "target untouched";
    }
  }
}

TEST(PrintToPDF, KillsABrowserThatHangs) {
  TempHome home;
  std::string target = home / "slow.pdf";
  auto start = std::chrono::steady_clock::now();
  auto s = exports::printWith(fakeBrowser(home, 2000, 30), "http://x/", target,
                              std::chrono::milliseconds(300));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

TEST(MakePDF, NoBrowserFailsAtOnce) {
  TempHome home;
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::filesystem::create_directories(home / "empty");
  setenv("PATH", (home / "empty").c_str(), 1);
  auto s = exports::makePDF("http://x/", home / "a.pdf");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "no edge");
}
