// The process environment, held as its list of NAME=value entries so that
// the DOS lookup rule (and tests) can work on it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tambriel {

struct Environment {
  std::vector<std::string> entries;

  // The process's own environment (on Windows, in UTF-8).
  static Environment FromProcess();

  // The DOS rule: the requested name is upper-cased, then "NAME=" is
  // compared, with case, against the start of each entry; the first entry
  // that matches gives the value.  So a variable set as "quick" is not found.
  std::optional<std::string> DosLookup(std::string_view name) const;

  // An ordinary exact-name lookup, for the port's own settings.
  std::optional<std::string> Get(std::string_view name) const;
};

// This process's number and the machine's name, for the board's lock file
// ("" when the name cannot be had).
long ProcessId();
std::string MachineName();

}  // namespace tambriel
