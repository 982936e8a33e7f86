// The journal of a rebuild's commit: what each change finds and what it
// writes, so that the board can be proved to be in one of the two states
// before anything is put back.  It holds FILECFG.DAT's bytes before the
// commit and after it, and for every menu record the commit rewrites the
// span with its bytes before and after.  Files are named relative to their
// folders (FILECFG.DAT in the board folder, each menu in the menu folder),
// so a board folder that was moved or copied still matches its journal.
//
// It is made durable before the commit touches the board and removed once
// the commit is complete, so a journal found by a later run means a commit
// that did not finish.  The encoding ends in a checksum over all that
// precedes it; a journal cut short or damaged does not decode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/status.h"
#include "menus/menu_change.h"
#include "menus/renumber_map.h"

namespace tambriel {

struct JournalMenu {
  std::string name;  // in the menu folder, as its listing gave it
  std::vector<MenuSpan> spans;
  bool operator==(const JournalMenu&) const = default;
};

struct Journal {
  std::string filecfg_name;       // FILECFG.DAT's name in the board folder
  std::vector<uint8_t> original;  // its bytes before the commit
  std::vector<uint8_t> rebuilt;   // its bytes after it
  std::string menu_path;          // MenuPath as the commit's run found it
  RenumberMap map;                // which area moved where
  std::vector<JournalMenu> menus;
  bool operator==(const Journal&) const = default;
};

std::vector<uint8_t> EncodeJournal(const Journal& journal);

// A journal's parts where they lie, to be encoded without a copy of them.
struct JournalParts {
  std::string filecfg_name;  // small, and often made for the occasion
  const std::vector<uint8_t>* original = nullptr;
  const std::vector<uint8_t>* rebuilt = nullptr;
  std::string_view menu_path;
  const RenumberMap* map = nullptr;
  struct Menu {
    std::string_view name;
    const std::vector<MenuSpan>* spans = nullptr;  // one or the other
    const SpanList* packed = nullptr;
  };
  std::vector<Menu> menus;
};

// The same bytes as the journal those parts make.
std::vector<uint8_t> EncodeJournal(const JournalParts& parts);

// The same, handed to |sink| a piece at a time (64 KiB at most each, in
// order); the first failure of the sink is returned, and nothing more
// is handed to it after it.
using JournalSink = std::function<Status(const uint8_t* bytes, size_t n)>;
Status EncodeJournal(const JournalParts& parts, const JournalSink& sink);

// False when the bytes are not one whole, undamaged journal, or one that
// names a file outside its folder (a name that is not one plain component)
// or a span that does not lie within its record, in file order.
bool DecodeJournal(const std::vector<uint8_t>& bytes, Journal* journal);

// Whether |name| is one plain name in a folder: no separator, not "." or
// "..", no NUL.
bool IsPlainName(const std::string& name);

// The largest journal a commit can write on a board whose menu folder
// holds these many whole records in all and whose file names are this long
// at most: a larger file is no journal of this board.
int64_t MostJournalBytes(int64_t menu_files, int64_t menu_records);

}  // namespace tambriel
