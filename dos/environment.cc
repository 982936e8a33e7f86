/*
 * Scans the entries in order for a name; the DOS lookup upper-cases its key, then uses the same
 * scan.
 */
#include "dos/environment.h"

#include <cctype>

namespace tambriel {

std::optional<std::string> Environment::DosLookup(std::string_view name) const {
  std::string key;
  for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Get(key);
}

std::optional<std::string> Environment::Get(std::string_view name) const {
  for (const std::string& entry : entries) {
    // For QUICK, the entry QUICKER=1 fails at its second E.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace tambriel
