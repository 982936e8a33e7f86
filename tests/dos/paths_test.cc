// Host paths: built by joining one component at a time, taken apart by
// Parent and BaseName, and compared as whole components by Within.  A
// backslash in a host path is an ordinary byte, never a separator.
#include "dos/paths.h"

#include <gtest/gtest.h>

#include <string>

using namespace tambriel;

namespace {

TEST(HostPath, DropsTrailingSeparatorsButKeepsTheRoot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/c/BBS", "/c/BBS"},
      {"/c/BBS/", "/c/BBS"},
      {"/c/BBS///", "/c/BBS"},
      {"/", "/"},
      {"//", "/"},
  };
  for (const auto& [given, kept] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(HostPath(given).str(), kept);
  }
  EXPECT_TRUE(HostPath("/").IsRoot());
  EXPECT_TRUE(HostPath("//").IsRoot());
  EXPECT_EQ(HostPath::Root(), HostPath("/"));
  EXPECT_FALSE(HostPath("/c").IsRoot());
  EXPECT_TRUE(HostPath().empty());
  EXPECT_FALSE(HostPath().IsRoot());
}

struct PartsCase {
  const char* folder;
  const char* name;
  const char* joined;
};

TEST(HostPath, JoinPutsOneSeparatorAndParentAndBaseNameUndoIt) {
  const PartsCase cases[] = {
      {"/c/BBS", "FILECFG.DAT", "/c/BBS/FILECFG.DAT"},
      {"/c/BBS/", "FILECFG.DAT", "/c/BBS/FILECFG.DAT"},
      {"/", "BBS", "/BBS"},
      {"/c", "Menus.err", "/c/Menus.err"},
      // A DOS path is never split on the host: the backslash stays in the name.
      {"/c", "BBS\\FILECFG.DAT", "/c/BBS\\FILECFG.DAT"},
      {"/c", "C:", "/c/C:"},
      {"/c/BBS", ".hidden", "/c/BBS/.hidden"},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    const HostPath joined = HostPath(c.folder).Join(c.name);
    EXPECT_EQ(joined.str(), c.joined);
    EXPECT_EQ(joined.Parent(), HostPath(c.folder));
    EXPECT_EQ(joined.BaseName(), c.name);
  }
}

TEST(HostPath, TheRootIsItsOwnParentAndHasNoName) {
  EXPECT_EQ(HostPath::Root().Parent(), HostPath::Root());
  EXPECT_EQ(HostPath::Root().BaseName(), "");
  EXPECT_EQ(HostPath("/c").Parent(), HostPath::Root());
  EXPECT_EQ(HostPath("/c").BaseName(), "c");
  EXPECT_EQ(HostPath("/c/BBS/Menus").Parent().Parent(), HostPath("/c"));
}

struct WithinCase {
  const char* path;
  const char* folder;
  bool within;
};

TEST(HostPath, WithinComparesWholeComponents) {
  const WithinCase cases[] = {
      {"/c/BBS/FILECFG.DAT", "/c/BBS", true},
      {"/c/BBS/Menus/MAIN.MNU", "/c", true},
      {"/c/BBS", "/c/BBS", true},
      {"/c/BBS", "/c/BBS/", true},
      // A folder whose name only starts like another's is not within it.
      {"/c/BBSX", "/c/BBS", false},
      {"/c/BBSX/FILECFG.DAT", "/c/BBS", false},
      {"/cd", "/c", false},
      {"/c/BBS", "/c/BBS/Menus", false},
      {"/c", "/c/BBS", false},
      // Host names keep their case.
      {"/c/bbs/FILECFG.DAT", "/c/BBS", false},
      // The root holds every path, itself included.
      {"/c/BBS", "/", true},
      {"/", "/", true},
      {"/", "/c", false},
  };
  for (const WithinCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(HostPath(c.path).Within(HostPath(c.folder)), c.within);
  }
  // No path at all lies nowhere, not even in the root.
  EXPECT_FALSE(HostPath().Within(HostPath::Root()));
  EXPECT_FALSE(HostPath().Within(HostPath("/c")));
}

}  // namespace
