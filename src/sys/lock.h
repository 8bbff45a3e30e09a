// A lock held by one copy of the program at a time, for a read-change-write
// of a file that several copies share.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An exclusive flock on the directory that holds what path finally names
// (through symbolic links). The directory, not the file: a save renames a new
// file over the old one, and a lock on the old file's inode guards nothing
// after that rename, while the directory stays the same inode. Nothing is
// left behind, as a lock file would be.
class DirectoryLock {
  public:
    // Waits at most waitMs for a copy that holds it; held() says whether it
    // was taken.
    explicit DirectoryLock(const std::string &path, std::int64_t waitMs = kWaitMs);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    bool held() const { return fd_ >= 0; }

    // A copy holds it only while it reads and writes one small file; a copy
    // stopped (Ctrl-Z) in between must not hold the others up for long.
    static constexpr std::int64_t kWaitMs = 2000;

  private:
    int fd_ = -1;
};

} // namespace platform
