/*
 * Resolves the run's board path to a host folder, derives the program's own file paths from it,
 * and wraps Dos calls into whole-file reads and writes that hand their error number back to the
 * caller.
 */
#include "reorg/board_files.h"

#include "driver/endings.h"
#include "driver/run_state.h"
#include "dos/dos.h"
#include "dos/dos_error.h"

BoardFiles LocateBoardFiles(RunState& run) {
  HostPath dir = run.dos.Resolve(BoardPath(run, "\\"), PathUse::kExisting);
  CheckIo(dir.error);
  BoardFiles files;
  files.dir = dir.path;
  while (files.dir.size() > 1 && files.dir.back() == '/') files.dir.pop_back();
  // In the root, dir stays "/" while base is empty, so the lock becomes "/TAMBRIEL.LCK" and not
  // "//TAMBRIEL.LCK".
  const std::string base = files.dir == "/" ? "" : files.dir;
  files.lock = base + "/TAMBRIEL.LCK";
  files.journal = base + "/TAMBRIEL.JNL";
  files.rebuilt = base + "/TAMBRIEL.NEW";
  return files;
}

int WriteDurableFile(Dos& dos, const std::string& host_path, const std::vector<uint8_t>& bytes) {
  int fd = -1;
  if (int err = dos.CreateNew(host_path, &fd)) return err;
  int err = dos.WriteAt(fd, bytes.data(), bytes.size(), 0);
  if (err == 0) err = dos.Sync(fd);
  // Closed even when the write or sync failed, so the descriptor is not leaked; the earlier error
  // is the one returned.
  int close_err = dos.Close(fd);
  return err ? err : close_err;
}

bool HostFileExists(Dos& dos, const std::string& host_path) {
  FileInfo info;
  CheckIo(DosErrorFromErrno(dos.disk().Stat(host_path, &info)));
  return info.kind != FileKind::kMissing;
}

int ReadWholeFile(Dos& dos, const std::string& dos_path, std::vector<uint8_t>* bytes) {
  int fd = -1;
  if (int err = dos.OpenExisting(dos_path, false, &fd)) return err;
  int64_t size = 0;
  int err = dos.Size(fd, &size);
  if (err == 0) {
    bytes->resize(static_cast<size_t>(size));
    size_t got = 0;
    err = dos.ReadAt(fd, bytes->data(), bytes->size(), 0, &got);
    // Cut to the bytes really read, which may be fewer than the size asked for.
    bytes->resize(got);
  }
  int close_err = dos.Close(fd);
  return err ? err : close_err;
}
