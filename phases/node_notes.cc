/*
 * Reads the board's FILECFG.DAT whole once, has the node copies compared with those bytes, and
 * prints the detail of each difference; without node folders it returns before any file is read,
 * so nothing can fail.
 */
#include "phases/node_notes.h"

#include <vector>

#include "areadata/records.h"
#include "board/nodes.h"
#include "board/proof.h"
#include "board/whole_file.h"
#include "phases/endings.h"

namespace tambriel {

void ShowNodeCopiesNotLikeTheBoards(Run& run) {
  if (run.where.nodes.empty()) return;
  const HostPath target = Check(FilecfgTarget(run.dos, run.where));
  std::vector<uint8_t> board;
  Check(run.where.filecfg_dat.Named(ReadWholeFile(run.dos, target, &board, kMostBoardFileBytes)));
  const std::vector<Status> differing = NodeCopiesNotLikeTheBoards(run.dos, run.where, board);
  if (differing.empty()) return;
  run.console.NewLine();
  for (const Status& why : differing) run.console.WriteLine(why.detail());
}

}  // namespace tambriel
