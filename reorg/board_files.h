// The program's own files in the board folder: the lock of a run that may
// change the board, the journal of a commit, and the rebuilt FILECFG.DAT
// while it is being written.  Only a run that holds the lock creates or
// removes the other two, so a leftover of either is always our own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunState;
class Dos;

struct BoardFiles {
  std::string dir;      // the board folder, a host path
  std::string lock;     // TAMBRIEL.LCK
  std::string journal;  // TAMBRIEL.JNL
  std::string rebuilt;  // TAMBRIEL.NEW
};

// Where they are for this run's board (QUICK).  Ends the run through
// CheckIo when the board folder cannot be found.
BoardFiles LocateBoardFiles(RunState& run);

// Creates |host_path|, which must not exist, writes |bytes| and makes them
// durable.  Returns a DOS error number.
int WriteDurableFile(Dos& dos, const std::string& host_path, const std::vector<uint8_t>& bytes);
// Whether a host path names anything; a failed look ends the run.
bool HostFileExists(Dos& dos, const std::string& host_path);
// Reads a whole file.  Returns a DOS error number.
int ReadWholeFile(Dos& dos, const std::string& dos_path, std::vector<uint8_t>* bytes);
