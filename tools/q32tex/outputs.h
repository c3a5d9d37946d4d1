// The output files of a command, written whole or not at all, and never to
// the harm of what sits at their paths:
//   - "-" is standard output, and a name of one of the process's own
//     descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that
//     descriptor, written as it is (at most one output each; binary data
//     never goes to a terminal, nor to a terminal named by its path);
//   - a symbolic link is followed and its target written, except a link in
//     a sticky, world-writable directory that belongs to neither this user
//     nor the directory's owner (the kernel's protected_symlinks rule, which
//     a link resolved here would bypass);
//   - a regular file, or a missing one, is written under a temporary name in
//     its directory and renamed into place when every output is written; a
//     replaced file keeps its permissions, and its owner and group where the
//     process may set them; if a rename fails, the outputs already renamed
//     get their previous content back (kept as a hard link, or a backup name,
//     until the end);
//   - a character device, a FIFO or a socket is written through in place; a
//     FIFO or socket in a sticky, world-writable directory that belongs to
//     neither this user nor the directory's owner is refused;
//   - a directory or a block device is refused;
//   - two outputs naming the same file, or an output naming an input, are
//     refused; standard output counts by what it is (fstat); one character
//     device may take several outputs.
// Declare checks all of this before anything is rendered.  Whatever is not
// committed is removed again, also when the command fails or a signal ends
// it; a temporary file that cannot be removed is named in the message.
#ifndef Q32TEX_OUTPUTS_H
#define Q32TEX_OUTPUTS_H

#include "png_io.h"

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace q32tex {

// Why a call failed: a usage error (the tool's exit 2) or a file that cannot
// be written (exit 1).
enum class OutputFault { kNone, kUsage, kIo };

class Outputs {
  public:
    explicit Outputs(const volatile std::sig_atomic_t *cancel = nullptr) : cancel_(cancel) {}
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;
    ~Outputs() { Discard(); }

    // Declares an output.  binary: PNG or table data, refused on a terminal.
    // Returns its number, or -1 with err (Fault() tells its kind).
    int Declare(const std::string &path, bool binary, std::string &err);
    // Declares an input of the command, named what in messages; an output
    // naming it is refused.
    bool DeclareInput(const std::string &path, const std::string &what, std::string &err);
    OutputFault Fault() const { return fault_; }

    // Each returns false with err; nothing is left behind then (or err says
    // what is).
    bool WritePng(int output, const ImageView &image, const PngWriteOptions &options,
                  std::string &err);
    bool WriteBytes(int output, const void *data, size_t size, std::string &err);
    // Any other encoder: produce hands the file's bytes to the sink.
    bool WriteWith(int output, const std::function<bool(const ByteSink &, std::string &)> &produce,
                   std::string &err);
    // Declare and write in one.
    bool AddPng(const std::string &path, const ImageView &image, std::string &err,
                const PngWriteOptions &options = {});

    // Writes the outputs that go through in place, then renames the others
    // into place, all or nothing.
    bool Commit(std::string &err);
    void Discard();

    // Test hook: the n-th rename of Commit fails with EIO (0: none).
    void FailRename(int n) { failRename_ = n; }

  private:
    // kDescriptor: a descriptor of the process ("-" is 1), written as it is.
    enum class Kind { kDescriptor, kReplace, kThrough };
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t type = 0; // S_IFMT of what exists
        std::string canonical;
    };
    struct Target {
        std::string path; // as given, for messages
        Kind kind = Kind::kReplace;
        int fd = -1;       // kDescriptor
        std::string final; // kReplace, kThrough: the file written, links followed
        bool existed = false;
        mode_t mode = 0;
        uid_t uid = 0; // kReplace: the replaced file's owner and group, kept
        gid_t gid = 0;
        bool keepOwner = false;
        mode_t socketOrFifo = 0; // kThrough: S_IFSOCK, S_IFIFO or S_IFCHR
        Identity id;
        std::string temp; // kReplace, once written
        int slot = -1;    // its entry in the signal handler's list
        std::string data; // kDescriptor, kThrough: the bytes, written at Commit
        bool written = false;
        std::string backup; // during Commit
        bool backupIsLink = false;
    };
    bool Fail(std::string &err, OutputFault fault, const std::string &text);
    bool Resolve(Target &t, std::string &err);
    bool DeclareDescriptor(Target &t, bool binary, std::string &err);
    bool DeclareFile(Target &t, bool binary, std::string &err);
    bool CheckConflicts(const Target &t, std::string &err);
    bool CheckReplace(const Target &t, std::string &err);
    static Identity IdentityOf(const struct stat &st);
    static bool Same(const Identity &a, const Identity &b);
    static std::string Name(const Target &t);
    bool Write(Target &t, const std::function<bool(const ByteSink &, std::string &)> &produce,
               std::string &err);
    bool OpenThrough(Target &t, int &fd, std::string &err);
    bool WriteThrough(Target &t, std::string &err);
    bool WriteAll(int fd, const std::string &data, std::string &err, const std::string &path);
    bool Rename(size_t &done, std::string &failure);
    void PutBack(size_t done, std::string &failure);
    // False when the temporary file stays behind.
    bool RemoveTemp(Target &t);
    // Discard, with "; left behind: NAME, ..." for what could not be removed.
    std::string DiscardAll();

    const volatile std::sig_atomic_t *cancel_;
    std::vector<Target> targets_;
    std::vector<std::pair<Identity, std::string>> inputs_;
    OutputFault fault_ = OutputFault::kNone;
    int failRename_ = 0;
};

} // namespace q32tex

#endif
