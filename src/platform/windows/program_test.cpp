// What Windows shows of the program file itself: the graphical subsystem (no
// console window), the icon and the version record.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/windows/win.h"

namespace platform {
namespace {

// The program built beside these tests. Its path is the build machine's; under
// Wine that machine's root is drive Z:.
std::string programPath() {
  // On Windows the path works as built; the second try, with the drive in front, is the one that
  // succeeds under Wine.
  std::string path = LYRAFON_EXE;
  if (presence(path) == Presence::kExists) return path;
  if (presence("Z:" + path) == Presence::kExists) return "Z:" + path;
  // Empty means that neither spelling of the path exists; the test below then skips instead of
  // failing.
  return "";
}

// Gives "" both for a missing value and for an empty one, so a failed comparison does not tell the
// two apart.
std::string versionString(const std::vector<char>& data, const wchar_t* name) {
  std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  wchar_t* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) || !value) {
    return "";
  }
  return win::narrow(std::wstring_view(value, len && value[len - 1] == L'\0' ? len - 1 : len));
}

TEST(WindowsProgram, VersionRecordIconAndSubsystem) {
  std::string path = programPath();
  if (path.empty()) GTEST_SKIP() << "Lyrafon.exe is not where it was built";
  std::wstring wpath = win::wide(path);

  DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(wpath.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(versionString(data, L"CompanyName"), "Tavrinel");
  EXPECT_EQ(versionString(data, L"FileDescription"), "Lyrafon");
  EXPECT_EQ(versionString(data, L"ProductName"), "Lyrafon");
  EXPECT_EQ(versionString(data, L"FileVersion"), "1.0.0.0");
  EXPECT_EQ(versionString(data, L"ProductVersion"), "1.0.0.0");

  // Mapped for its resources alone, so none of the program's code runs.
  HMODULE image = LoadLibraryExW(wpath.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(image);

  auto file = readFile(path);
  ASSERT_TRUE(file);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file->data());
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  // The PE header has no fixed place; the DOS header gives its offset from the start of the file.
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file->data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace platform
