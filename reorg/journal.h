// The journal of a rebuild's commit: everything needed to put the board
// back as the run found it — FILECFG.DAT's bytes, and the original bytes
// of every menu record the commit rewrites.  It is made durable before
// the commit touches the board and removed once the commit is complete,
// so a journal found at start-up means a commit that did not finish.
//
// The encoding ends in a checksum over all that precedes it; a journal cut
// short or damaged does not decode, which means the commit had not begun.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus/renumber_menus.h"

// The bytes of one menu record that the commit rewrites, as they were: a
// record's reference changes a few bytes of its text, and a journal of
// whole records would be many times the size on a large menu tree.
struct JournalMenuRecord {
  int64_t index = 0;           // the record's number from 0
  uint8_t offset = 0;          // where in the record the changed bytes begin
  std::vector<uint8_t> bytes;  // their values before the commit
};

struct JournalMenuFile {
  std::string host_path;
  std::vector<JournalMenuRecord> records;
};

struct Journal {
  std::string filecfg_name;        // FILECFG.DAT's name in the board folder
  std::vector<uint8_t> filecfg;    // its bytes before the commit
  std::vector<JournalMenuFile> menus;
};

std::vector<uint8_t> EncodeJournal(const Journal& journal);
// False when the bytes are not one whole, undamaged journal.
bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal);

// The journal that undoes |plan|'s changes to the menu files.
Journal JournalFor(const std::string& filecfg_name, const std::vector<uint8_t>& filecfg,
                   const MenuPlan& plan);
