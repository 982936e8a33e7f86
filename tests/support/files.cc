/*
 * Sets up and inspects real files for tests. A TempDir makes a fresh folder and removes it with
 * its contents when it goes out of scope. SnapshotTree reads a tree into sorted pairs of relative
 * path and bytes, and TreeDifferences turns two such snapshots into readable lines. A file that
 * cannot be opened for reading or writing raises std::runtime_error.
 */
#include "support/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tambriel-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code overloads report failures here instead of throwing out of a destructor.
  std::error_code ec;
  // Give write bits back so read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Sub(const std::string& relative) const { return path_ + "/" + relative; }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

void MakeReadOnly(const std::string& path) {
  struct stat st;
  // Other mode bits stay as they were: 0644 becomes 0444, and 0755 becomes 0555.
  if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode & ~0222);
}

std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Folders are skipped, so an empty one leaves no trace in the snapshot.
    if (e.is_regular_file()) {
      out.emplace_back(std::filesystem::relative(e.path(), dir).string(),
                       ReadFileBytes(e.path().string()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string TreeDifferences(const std::vector<std::pair<std::string, std::string>>& a,
                            const std::vector<std::pair<std::string, std::string>>& b) {
  // The maps point at the callers' bytes rather than copying them.
  std::map<std::string, const std::string*> left, right;
  for (const auto& [path, bytes] : a) left[path] = &bytes;
  for (const auto& [path, bytes] : b) right[path] = &bytes;
  std::string out;
  for (const auto& [path, bytes] : left) {
    auto it = right.find(path);
    if (it == right.end()) {
      out += "only in the first: " + path + "\n";
    } else if (*it->second != *bytes) {
      out += "differs: " + path + "\n";
    }
  }
  // Paths on both sides were compared above; only those missing from the first remain.
  for (const auto& [path, bytes] : right) {
    if (!left.count(path)) out += "only in the second: " + path + "\n";
  }
  return out;
}
