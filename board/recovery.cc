#include "board/recovery.h"

#include "board/board_commit.h"
#include "board/journal.h"
#include "board/whole_file.h"
#include "dos/interrupt.h"

namespace tambriel {

namespace {

// Gives a lock taken for the recovery up again, however the recovery ends.
class LockForRecovery {
 public:
  explicit LockForRecovery(BoardLock& lock) : lock_(lock), had_it_(lock.held()) {}
  ~LockForRecovery() {
    if (!had_it_) lock_.Release();
  }

 private:
  BoardLock& lock_;
  bool had_it_;
};

Result<Recovery> PutBackFromJournal(Dos& dos, const Locations& where) {
  std::vector<uint8_t> bytes;
  TRY(ReadWholeFile(dos, where.journal, &bytes));
  Journal journal;
  if (DecodeJournal(bytes, &journal)) {
    TRY(PutBoardBack(dos, where, journal));
    return Recovery::kUndone;
  }
  // Cut short while it was written: the commit never began.
  TRY(dos.Unlink(where.journal));
  TRY(dos.SyncDir(where.board_dir));
  return Recovery::kPartialJournal;
}

}  // namespace

Result<Recovery> RecoverBoard(Dos& dos, const Locations& where, BoardLock& lock) {
  TRY_ASSIGN(const bool journal_left, HostFileExists(dos, where.journal));
  if (!journal_left) {
    TRY_ASSIGN(const bool rebuilt_left, HostFileExists(dos, where.rebuilt));
    if (!rebuilt_left) return Recovery::kNothingLeft;
  }

  LockForRecovery scope(lock);
  long holder = 0;
  TRY_ASSIGN(const bool taken, lock.Take(&holder));
  if (!taken) return Recovery::kHeldByOther;  // that run is mid-commit
  InterruptHold hold;

  Recovery done = Recovery::kRebuiltRemoved;
  if (journal_left) {
    TRY_ASSIGN(done, PutBackFromJournal(dos, where));
  }
  TRY_ASSIGN(const bool rebuilt_left, HostFileExists(dos, where.rebuilt));
  if (rebuilt_left) TRY(dos.Unlink(where.rebuilt));
  return done;
}

}  // namespace tambriel
