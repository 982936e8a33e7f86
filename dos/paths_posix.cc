/*
 * Here the host's own form and the held one are the same, so conversion only looks for a leading
 * slash.
 */
#include "dos/paths.h"

namespace tambriel {

std::string HostPath::Shown() const { return path_; }

std::optional<HostPath> HostPathFromNative(std::string_view text) {
  if (text.empty() || text[0] != '/') return std::nullopt;
  return HostPath(std::string(text));
}

HostPath HostPathFromNative(std::string_view text, const HostPath& base) {
  if (std::optional<HostPath> absolute = HostPathFromNative(text)) return *absolute;
  // Empty text ends up here too.
  return base.Join(text);
}

}  // namespace tambriel
