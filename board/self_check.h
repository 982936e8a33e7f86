// The last look at a change before it is committed: every "/F=" reference
// the menus will hold names, in the new FILECFG.DAT, the very area it named
// in the old one, but for the records the change reports and leaves alone.
// It reads the references with a reader of its own and knows nothing of
// the map or the rules that made the change, so a fault there (a wrong map,
// a span in the wrong place, a rewrite that mangles the text) stops the
// commit before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/status.h"
#include "menus/menu_change.h"

namespace tambriel {

// A reference as an entry's data text holds it.
struct ReferenceReading {
  enum Kind {
    kNone,        // no "/F=" (or "/f="), or one meaning no area ("*", "-", "+")
    kUnreadable,  // one that cannot be read as an area number
    kNumber,
  };
  Kind kind = kNone;
  int number = 0;
  size_t at = 0;      // where the number begins in the text
  size_t length = 0;  // the characters it takes
};
ReferenceReading ReadReference(std::string_view text);

class SelfCheck {
 public:
  // The board file's bytes before the change and after it.
  SelfCheck(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);

  // |before| and |after| are the whole records of |menu| as the file holds
  // them and as the change leaves them, |records| of them.  A reference
  // that would open another area, or a record changed where it holds no
  // reference to renumber, fails with kWrongReference naming the menu, the
  // entry and both areas.
  Status Menu(const MenuChange& menu, const uint8_t* before, const uint8_t* after,
              size_t records) const;

 private:
  // The area record |number| of a board file, or null for no named area
  // (none there, or a blank one).
  const uint8_t* NamedArea(const std::vector<uint8_t>& file, int number) const;
  std::string Describe(const std::vector<uint8_t>& file, int number) const;

  const std::vector<uint8_t>& before_;
  const std::vector<uint8_t>& after_;
};

}  // namespace tambriel
