/*
 * Runs the file functions against the real disk, mostly with Hebrew names, and checks results by
 * reading them back through the same functions. Each test works in a temporary home of its own, so
 * the tests share no files and can run in any order. Many checks concern what a failed or repeated
 * call leaves behind, because saving and exporting rely on old content staying whole.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/folders.h"
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#include "support/temp_home.h"

namespace platform {
namespace {

TEST(WindowsFiles, HebrewPathsWorkThroughEveryCall) {
  TempHome home;
  std::string dir = home / "תמלולים/שירים חדשים";
  ASSERT_TRUE(makeDirs(dir));
  EXPECT_EQ(presence(dir), Presence::kExists);
  ASSERT_TRUE(makeDirs(dir));  // already there: still fine

  std::string file = joinPath(dir, "שיר (2).srt");
  // The temporary file lies in the same folder as the target, and it must be gone once the write
  // succeeds. The mode 0644 has no effect on Windows.
  ASSERT_TRUE(writeFileAtomic(file, file + ".tmp", "1\r\nשלום\r\n", 0644));
  EXPECT_EQ(readFile(file).value_or("?"), "1\r\nשלום\r\n");
  EXPECT_EQ(presence(file + ".tmp"), Presence::kMissing);
  auto info = fileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->isDir);
  // Sizes are in bytes: 3 for the first line, 8 for four Hebrew letters of two bytes each, and 2
  // for the last line break make 13.
  EXPECT_EQ(info->size, 13u);
  EXPECT_GT(info->modified, 1600000000);

  ASSERT_TRUE(writeFileAtomic(joinPath(dir, "a.txt"), joinPath(dir, "a.tmp"), "x", 0644));
  ASSERT_TRUE(makeDirs(joinPath(dir, "ב")));
  // Name order is the order of the UTF-8 bytes, as on POSIX.
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{"a.txt", "ב", "שיר (2).srt"}));
  // A missing folder lists like an empty one; callers who need the difference must ask `presence`.
  EXPECT_TRUE(listDir(home / "אין כזה").empty());

  EXPECT_TRUE(removeAll(home / "תמלולים"));
  EXPECT_EQ(presence(home / "תמלולים"), Presence::kMissing);
  EXPECT_TRUE(removeAll(home / "תמלולים"));  // absent is success
}

TEST(WindowsFiles, PresenceTellsMissingFromUnknown) {
  TempHome home;
  EXPECT_EQ(presence(home / "none"), Presence::kMissing);
  // A missing parent gives a different system error than a missing file, and both must count as
  // missing.
  EXPECT_EQ(presence(home / "none/deeper/x.srt"), Presence::kMissing);
  // A control character makes the name invalid, and that error says nothing about whether a file
  // exists.
  EXPECT_EQ(presence(home / "bad\x01name"), Presence::kUnknown);
  EXPECT_FALSE(fileInfo(home / "none"));
  EXPECT_FALSE(readFile(home / "none"));
  EXPECT_FALSE(readFile(home.path()));  // a folder is not a file
  EXPECT_FALSE(InFile::open(home.path()));
}

TEST(WindowsFiles, ExclusiveCreateRefusesAnExistingFile) {
  TempHome home;
  std::string path = home / "שיר.pdf";
  {
    auto first = OutFile::create(path, 0644, OutFile::Mode::kExclusive);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write("first"));
    ASSERT_TRUE(first->sync());
    ASSERT_TRUE(first->close());
  }
  // The refusal must come before anything is truncated, so the first content is still there
  // afterwards.
  EXPECT_FALSE(OutFile::create(path, 0644, OutFile::Mode::kExclusive));
  EXPECT_EQ(readFile(path).value_or(""), "first");
  {
    auto trunc = OutFile::create(path, 0644, OutFile::Mode::kTruncate);
    ASSERT_TRUE(trunc);
    ASSERT_TRUE(trunc->write("2"));
  }  // closed by the destructor
  // Only "2" remains; had the old bytes been kept, the result would be "2irst".
  EXPECT_EQ(readFile(path).value_or(""), "2");

  // A device is no file to write an export into.
  EXPECT_FALSE(OutFile::create("\\\\.\\NUL", 0644, OutFile::Mode::kTruncate));
}

// Every request reads project.json anew, so a save may replace it while
// another request is reading it; that must work as on POSIX.
TEST(WindowsFiles, RenameReplacesAFileThatIsOpen) {
  if (underWine()) GTEST_SKIP() << "Wine cannot replace a file that is open";
  TempHome home;
  std::string target = home / "project.json";
  std::string tmp = home / "project.json.tmp";
  ASSERT_TRUE(writeFileAtomic(target, tmp, "old", 0644));
  // This handle stays open across the save below. It shares delete access, without which Windows
  // would refuse to replace the file.
  auto reader = InFile::open(target);
  ASSERT_TRUE(reader);
  auto saved = writeFileAtomic(target, tmp, "new!", 0644);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(readFile(target).value_or(""), "new!");
  char buf[8] = {};
  auto n = reader->readAt(0, buf, sizeof buf);  // the reader still sees the old file
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "old");

}

TEST(WindowsFiles, RenameReplacesAClosedFileAndFailsForAMissingOne) {
  TempHome home;
  std::string target = home / "settings.json";
  writeTestFile(target, "old");
  writeTestFile(home / "new.tmp", "new");
  ASSERT_TRUE(renameReplace(home / "new.tmp", target));
  EXPECT_EQ(readFile(target).value_or(""), "new");
  EXPECT_EQ(presence(home / "new.tmp"), Presence::kMissing);
  // A missing source is not one of the "busy" errors, so the call fails at once without the
  // retries, and the target is left alone.
  EXPECT_FALSE(renameReplace(home / "none", target));
  EXPECT_EQ(readFile(target).value_or(""), "new");
}

TEST(WindowsFiles, ReadAtReadsFromAnOffsetAndStopsAtTheEnd) {
  TempHome home;
  std::string path = home / "song.mp3";
  std::string data(70000, 'a');
  // The marker sits at 65536, just past what 16 bits can hold, so a cut-off offset would read "a"
  // there.
  data[65536] = 'b';
  writeTestFile(path, data);
  auto in = InFile::open(path);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->info().size, 70000u);
  char buf[16];
  auto n = in->readAt(65536, buf, 4);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "baaa");
  // Only 70000 - 69998 = 2 bytes are left, and a short read is a success.
  n = in->readAt(69998, buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  // Reading exactly at the end makes the system report end of file, which `readAt` turns into 0
  // bytes.
  n = in->readAt(70000, buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  // 2147483648 no longer fits a signed 32-bit number; far past the end is still 0 bytes, not an
  // error.
  n = in->readAt(1u << 31, buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
}

TEST(WindowsFiles, RemoveAllTakesReadOnlyFilesAndNestedFolders) {
  TempHome home;
  std::string root = home / "projects/0123456789abcdef";
  writeTestFile(joinPath(root, "song.mp3"), "x");
  writeTestFile(joinPath(joinPath(root, "sub"), "deep.txt"), "y");
  // Windows refuses to delete a read-only file, so removal has to clear the mark first.
  ASSERT_TRUE(SetFileAttributesW(win::wide(joinPath(root, "song.mp3")).c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(removeAll(root));
  EXPECT_EQ(presence(root), Presence::kMissing);
  EXPECT_EQ(presence(home / "projects"), Presence::kExists);
}

}  // namespace
}  // namespace platform
