// File names as the DOS file system compares them: ASCII letters without
// regard to case, and the "*" and "?" wildcards.
#pragma once

#include <string>
#include <string_view>

namespace tambriel {

bool SameNameIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view s);

// DOS wildcard match of a file name: "*" and "?", letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tambriel
