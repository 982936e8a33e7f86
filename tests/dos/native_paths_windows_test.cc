// Host paths in the host's own form, on Windows: a drive's path or a
// share's is absolute, held with "/" behind a leading "/" so that the
// layers above take it apart as on Linux, and shown with backslashes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dos/dos_path.h"
#include "dos/environment.h"
#include "dos/paths.h"

using namespace tambriel;

namespace {

struct Case {
  const char* text;
  const char* held;   // nullptr: not absolute
  const char* shown;
};

TEST(NativePaths, ADrivePathOrAShareIsAbsolute) {
  const Case cases[] = {
      {"C:\\BBS", "/C:/BBS", "C:\\BBS"},
      {"c:\\bbs\\MENUS\\", "/C:/bbs/MENUS", "C:\\bbs\\MENUS"},
      {"D:/Node2", "/D:/Node2", "D:\\Node2"},
      {"C:\\", "/C:", "C:\\"},
      {"C:", nullptr, nullptr},
      {"\\\\server\\share\\bbs", "//server/share/bbs", "\\\\server\\share\\bbs"},
      // On the current folder of a drive, or of the current drive: not absolute.
      {"C:BBS", nullptr, nullptr},
      {"\\BBS", nullptr, nullptr},
      {"BBS\\MENUS", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<HostPath> path = HostPathFromNative(c.text);
    ASSERT_EQ(path.has_value(), c.held != nullptr);
    if (c.held) {
      EXPECT_EQ(path->str(), c.held);
      EXPECT_EQ(path->Shown(), c.shown);
    }
  }
}

TEST(NativePaths, TheLayersAboveTakeAWindowsPathApartAsOnLinux) {
  const HostPath menus = *HostPathFromNative("C:\\BBS\\MENUS");
  EXPECT_EQ(menus.Parent().Shown(), "C:\\BBS");
  EXPECT_EQ(menus.Parent().Parent().Shown(), "C:\\");
  EXPECT_EQ(menus.Join("MAIN.MNU").Shown(), "C:\\BBS\\MENUS\\MAIN.MNU");
  EXPECT_EQ(menus.BaseName(), "MENUS");
  EXPECT_TRUE(menus.Within(*HostPathFromNative("C:\\")));
  EXPECT_FALSE(menus.Within(*HostPathFromNative("D:\\")));
  EXPECT_EQ(HostPathFromNative("BBS\\MENUS", *HostPathFromNative("C:\\")).Shown(),
            "C:\\BBS\\MENUS");
  // The forms that lean on the current drive or a drive's current folder.
  const HostPath work = *HostPathFromNative("C:\\WORK");
  const std::pair<const char*, const char*> relative[] = {
      {"DOSBOX\\C", "C:\\WORK\\DOSBOX\\C"},
      {"\\DOSBOX\\C", "C:\\DOSBOX\\C"},
      {"C:DOSBOX", "C:\\WORK\\DOSBOX"},
      {"D:DOSBOX", "D:\\DOSBOX"},
      {"c:", "C:\\WORK"},
  };
  for (const auto& [text, shown] : relative) {
    EXPECT_EQ(HostPathFromNative(text, work).Shown(), shown) << text;
  }
  EXPECT_EQ(HostPath().Shown(), "") << "no path is shown as none";
}

// TAMBRIEL_DRIVE_X names a Windows folder, or one below the current
// folder; the drives of the host's own letters come last, to the letters
// nothing else gave a folder or a word against.
TEST(NativePaths, DrivesAreWindowsFoldersAndTheHostsOwnLettersComeLast) {
  const HostPath cwd = *HostPathFromNative("C:\\WORK");
  DriveMap drives = DriveMap::FromEnvironment(
      Environment{{"TAMBRIEL_DRIVE_D=E:\\DOSBOX\\D", "TAMBRIEL_DRIVE_F=dosbox\\f"}}, cwd);
  EXPECT_EQ(drives.roots.at('D').Shown(), "E:\\DOSBOX\\D");
  EXPECT_EQ(drives.roots.at('F').Shown(), "C:\\WORK\\dosbox\\f");
  drives.unusable.emplace('Z', Status(3, Op::kFind));
  drives.AddHostDrives();
  EXPECT_EQ(drives.roots.at('D').Shown(), "E:\\DOSBOX\\D") << "a mapped drive stays as mapped";
  ASSERT_TRUE(drives.roots.count('C')) << "every Windows has a drive C:";
  EXPECT_EQ(drives.roots.at('C').str(), "/C:");
  EXPECT_EQ(drives.roots.count('Z'), 0u) << "a drive with a word against it stays without";
}

}  // namespace
