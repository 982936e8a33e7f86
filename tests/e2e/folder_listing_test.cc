// A rebuild reads each folder it looks in once, however many names it
// looks up there: a board folder can hold thousands of other files, and a
// menu folder thousands of menus.  The menu folder is read once more, at
// the commit's last look: a menu made there while the commit ran would keep
// the old numbers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/in_process_run.h"

using tambriel::test::Call;
using tambriel::test::InProcessRun;

namespace {

std::map<std::string, int> ListingsOf(const InProcessRun& p) {
  std::map<std::string, int> listed;
  for (const tambriel::test::CallInfo& call : p.disk.log) {
    if (call.call == Call::kListDir) ++listed[call.path];
  }
  return listed;
}

TEST(FolderListing, ACompressListsTheBoardFolderOnceAndTheMenuFolderTwice) {
  Board board;
  board.WriteQuickCfg();
  board.WriteFilecfg(BoardNames({{2, "Games"}, {5, "Utilities"}}));
  board.WriteMenu("MAIN.MNU", {"/F=2", "/F=5 /L", "Goodbye"});
  board.WriteMenu("FILES.MNU", {"/f=5"});
  InProcessRun p(board);
  p.disk.recording = true;
  ASSERT_EQ(p.Run({"/C"}), 0);

  const std::map<std::string, int> listed = ListingsOf(p);
  EXPECT_EQ(listed.at(board.board()), 1);
  EXPECT_EQ(listed.at(board.menus()), 2);
  for (const auto& [folder, times] : listed) {
    if (folder != board.menus()) {
      EXPECT_EQ(times, 1) << folder;
    }
  }
}

}  // namespace
