// A pipe that stands in for standard output, so a test can read back every
// byte the console sent.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

class PipeCapture {
 public:
  PipeCapture() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    // Reading what is there and no more: an empty pipe means "sent nothing".
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~PipeCapture() {
    close(fds_[0]);
    close(fds_[1]);
  }
  PipeCapture(const PipeCapture&) = delete;
  PipeCapture& operator=(const PipeCapture&) = delete;

  int fd() const { return fds_[1]; }

  // Everything written since the last call.
  std::string Take() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

 private:
  int fds_[2];
};
