// The fixture of the record and text file tests: drive C: is a temporary
// folder, which is also the current directory, seen through the shared
// fake disk.  Files are named as the run names them, by a DOS name looked
// up once into a Location.  A test that leaves a descriptor open fails.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "dos/dos.h"
#include "dos/location.h"
#include "support/fake_disk.h"
#include "support/files.h"

namespace tambriel::test {

class OnDriveC : public ::testing::Test {
 protected:
  OnDriveC() : dos_(disk_, DriveC(dir_.path()), HostPath(dir_.path())) {}
  void SetUp() override { open_descriptors_ = OpenDescriptors(); }
  void TearDown() override {
    EXPECT_EQ(OpenDescriptors(), open_descriptors_) << "a descriptor was left open";
  }

  std::string Host(const std::string& name) const { return dir_.Sub(name); }

  // The file |dos_name| stands for; a name that leads nowhere gives a
  // Location whose lookup failed.
  Location At(const std::string& dos_name) {
    Location where;
    where.dos = DosPath(dos_name);
    Result<Located> found = dos_.Resolve(where.dos, PathUse::kCreate);
    if (found.ok()) {
      where.host = found->path;
      where.existed = found->exists;
    } else {
      where.lookup = found.TakeStatus();
    }
    return where;
  }

  TempDir dir_;
  FakeDisk disk_;
  Dos dos_;

 private:
  int open_descriptors_ = 0;

  // How many descriptors the process has open.
  static int OpenDescriptors() {
    const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    int open = 0;
    for (int fd = 0; fd < most; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
    return open;
  }
  static DriveMap DriveC(const std::string& root) {
    DriveMap drives;
    drives.roots['C'] = HostPath(root);
    return drives;
  }
};

}  // namespace tambriel::test
