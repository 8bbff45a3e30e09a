// Files as every reader and writer of the program opens them: regular files
// only, of a bounded size, written whole or not at all, with the errno kept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The largest file any reader takes (data files, songs, the render tool's
// song): far above any real key map or song (a song of a million notes is
// some 30 MB), and it keeps a link to /dev/zero or a huge file from eating
// the memory.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// Failures the system has no errno for, beside the errno values (all > 0).
constexpr int kNotRegularFile = -1; // a FIFO, a device or a socket
constexpr int kFileTooLarge = -2;   // more than the reader's bound
constexpr int kUnsafeLink = -3;     // a link the kernel would not follow for us
constexpr int kWriteProtected = -4; // a file its owner made read-only

// Opens path for reading only when it is a regular file, without ever
// waiting on a FIFO: the descriptor, or -1 with error holding EISDIR for a
// directory, kNotRegularFile for anything else that is no regular file, or
// the errno of the open.
int openRegularFile(const std::string &path, int &error);

// Reads a whole regular file of at most maxBytes: 0, or why not (an errno,
// kNotRegularFile or kFileTooLarge); bytes is untouched on failure.
int readFile(const std::string &path, std::string &bytes, std::size_t maxBytes = kMaxFileBytes);

// Opens path for writing (created when missing, emptied when truncate) only
// when it is a regular file; a FIFO or a device is refused at once. The
// descriptor, or -1 with error set as for openRegularFile.
int openRegularForWriting(const std::string &path, bool truncate, int &error);

// A file written under a temporary name beside its target and renamed over
// it when complete. While one exists, a signal that ends the program removes
// it first (sys/signals.h), so no signal that can be caught leaves it behind;
// one left by a kill that cannot is removed at the next save beside it.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile(); // removes the file unless committed

    // Creates the temporary file for path (through any symbolic links, so
    // that a link stays a link), with the mode the old file has or a plain
    // create would give: 0, or why not (an errno, or a code of
    // checkSaveTarget).
    int create(const std::string &path);
    // Creates the temporary file for path, taken as it is (no link followed),
    // as a second name of the file original, or where the file system allows
    // none (or the kernel, for a file of another user), as a copy of its
    // bytes and mode: 0, or why not.
    int createCopyOf(const std::string &original, const std::string &path);
    int fd() const { return fd_; }
    // The file commit replaces (links followed), once created.
    const std::string &target() const { return target_; }
    // Flushes what was written to disk: 0, or the errno.
    int sync();
    // Flushes it to disk, closes it and renames it over the target: 0, or
    // the errno (the temporary file is then removed).
    int commit();
    // Closes and removes it.
    void abandon();

  private:
    // Claims a slot and makes the file under a fresh name beside target with
    // make: 0, or its errno (EEXIST: the name was taken, another is tried),
    // having set fd_ when it opened the file.
    int makeBeside(const std::string &target, const std::function<int(const char *)> &make);

    std::string target_;
    int fd_ = -1;
    int slot_ = -1; // where the signal clean-up finds its name
};

// Replaces path with content atomically through a TempFile. When path is a
// symbolic link, the file it points to is replaced, in that file's own
// directory, and the link stays. Returns false, leaving any old file as it
// was, when any step fails; error (when given) then holds the errno.
bool writeFileAtomically(const std::string &path, const std::string &content, int *error = nullptr);

// What a save that keeps the file it replaces did.
struct SaveKeepingOld {
    int error = 0;             // 0: saved; else the errno, or a code of checkSaveTarget
    bool backupFailed = false; // the error is the backup's: nothing was changed
    std::string backup;        // where the old file went (or was to go); empty when none was there
};

// writeFileAtomically that keeps the file it replaces as "<file>~" beside it
// (an older one of that name replaced), as Debian's tools name a backup: once
// the new file is on disk, the old one is linked or copied to a temporary
// name and renamed to its backup name, and then the new one is renamed over
// it. The file is what path finally names (through symbolic links); its
// backup's name is taken as it is. When the backup cannot be made, neither
// file is touched.
SaveKeepingOld writeFileKeepingOld(const std::string &path, const std::string &content);

// The directory a path names its file in: "." for a bare name.
std::string directoryOf(const std::string &path);

// The file a path finally names, through any symbolic links (the last one may
// name a file that does not exist yet); false with errno set when the links
// cannot be followed, or with kUnsafeLink set for a link in a sticky
// world-writable directory that neither we nor that directory's owner own
// (the rule of the kernel's fs.protected_symlinks, kept whatever it is set to).
bool followLinks(const std::string &path, std::string &target, int &error);

// Whether a save may replace what path finally names: 0 with target set to
// that file when it is a regular file we may write or does not exist yet;
// otherwise EISDIR, kNotRegularFile (a device, FIFO or socket), kUnsafeLink,
// kWriteProtected (also for root: a file with no write bit was made
// read-only on purpose) or the errno of the look-up.
int checkSaveTarget(const std::string &path, std::string &target);

} // namespace platform
