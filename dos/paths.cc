/*
 * Keeps host paths in one form and derives joined, parent and base paths from the text alone,
 * without asking the disk.
 */
#include "dos/paths.h"

namespace tambriel {

HostPath::HostPath(std::string absolute) : path_(std::move(absolute)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

HostPath HostPath::Join(std::string_view name) const {
  std::string out = path_;
  // The root already ends in "/", so joining "a" gives "/a", not "//a".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return HostPath(std::move(out));
}

HostPath HostPath::Parent() const {
  size_t slash = path_.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return Root();
  return HostPath(path_.substr(0, slash));
}

std::string HostPath::BaseName() const {
  if (IsRoot()) return "";
  size_t slash = path_.find_last_of('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

bool HostPath::Within(const HostPath& folder) const {
  if (folder.IsRoot()) return !path_.empty();
  // The "/" required after the prefix keeps "/bbs2" from counting as within "/bbs".
  return path_ == folder.path_ ||
         (path_.size() > folder.path_.size() &&
          path_.compare(0, folder.path_.size(), folder.path_) == 0 &&
          path_[folder.path_.size()] == '/');
}

}  // namespace tambriel
