// Host paths in the host's own form, on Linux: absolute when they start
// with "/", shown as they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dos/paths.h"

using namespace tambriel;

namespace {

TEST(NativePaths, OnlyAPathFromTheRootIsAbsolute) {
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/bbs", "/srv/bbs"},
      {"/srv/bbs/", "/srv/bbs"},
      {"/", "/"},
      {"C:\\BBS", nullptr},  // a DOS path, or a name with a backslash: not absolute
      {"bbs", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, held] : cases) {
    SCOPED_TRACE(text);
    const std::optional<HostPath> path = HostPathFromNative(text);
    ASSERT_EQ(path.has_value(), held != nullptr);
    if (held) {
      EXPECT_EQ(path->str(), held);
      EXPECT_EQ(path->Shown(), held);
    }
  }
  EXPECT_EQ(HostPathFromNative("dosbox/c", HostPath("/home/op")).str(), "/home/op/dosbox/c");
  EXPECT_EQ(HostPathFromNative("/srv/c", HostPath("/home/op")).str(), "/srv/c");
}

}  // namespace
