// Small file helpers for tests: a temporary folder that removes itself,
// and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Sub(const std::string& relative) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void MakeDir(const std::string& path);
// Clears every write bit: the DOS read-only attribute.
void MakeReadOnly(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> ListNames(const std::string& dir);
// Every regular file below |dir|, relative path -> bytes.
std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir);

// The relative paths whose bytes differ between two snapshots, or that only
// one of them has, one a line: "" when the trees are the same.  For test
// messages that name files instead of dumping their bytes.
std::string TreeDifferences(const std::vector<std::pair<std::string, std::string>>& a,
                            const std::vector<std::pair<std::string, std::string>>& b);
