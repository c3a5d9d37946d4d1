/*
 * Checks where a command's outputs lead, collects their bytes, and puts them in place together at
 * the end. Declare follows links, settles how a target is written and returns its index in
 * targets_, the number the write calls take until Commit or Discard empties the list. Write then
 * fills a temporary file beside a regular target, or a memory buffer for a descriptor, device,
 * FIFO or socket. Commit needs every target written: it repeats the directory checks, sends the
 * buffers, then renames the temporaries, and undoes finished renames if a later one fails. Errors
 * travel as text in err and as a kind in fault_.
 */
#include "outputs.h"

#include "quoted.h"
#include "signals.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace q32tex {

namespace {

// The result can be given to stat and joined with a name: "a/b.png" gives "a", "b.png" gives "."
// and "/b.png" gives "/" rather than an empty string.
std::string DirOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error number is a parameter, so the caller's errno is read before the string work here can
// change it.
std::string CannotWrite(const std::string &path, int error) {
    return "cannot write " + Quoted(path) + ": " + std::strerror(error);
}

// Empty when realpath fails, for instance because part of the path is missing; callers test for
// that before they use or compare the result.
std::string RealPath(const std::string &path) {
    std::string out;
    if (char *real = realpath(path.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    return out;
}

// The descriptor a path names when it is an entry of this process's
// /proc/self/fd (also through /dev/fd or /dev/stdout), else -1.  Those are
// the kernel's magic links: what they read as ("pipe:[N]") is no path.
int OwnDescriptor(const std::string &path) {
    const std::string base = BaseOf(path);
    // At most nine digits, so the largest number, 999999999, still fits the int that atoi returns.
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != base.npos)
        return -1;
    // Just the directory is resolved: resolving the whole path would go through the magic link
    // itself. /proc/self is a link too, so both sides of the comparison are resolved to the form
    // with the process number.
    const std::string dir = RealPath(DirOf(path));
    // The test for empty comes first because two failed lookups would otherwise compare equal, and
    // a plain file named "7" could pass for descriptor 7.
    if (dir.empty() ||
        (dir != RealPath("/proc/self/fd") && dir != RealPath("/proc/thread-self/fd")))
        return -1;
    return std::atoi(base.c_str());
}

// Whether an entry owned by owner, in the directory of path, is one the
// kernel guards (fs.protected_symlinks, protected_fifos): the directory is
// sticky and world-writable, and the entry belongs to neither this user nor
// the directory's owner.
bool Guarded(const std::string &path, uid_t owner) {
    struct stat dir;
    if (stat(DirOf(path).c_str(), &dir) != 0)
        return false;
    // Both bits must be set. In a directory of mode 1777 owned by root, a user with id 1000 finds
    // an entry of user 1001 guarded, but not one of their own or of root; with mode 1755 nothing
    // there is guarded.
    const mode_t both = S_ISVTX | S_IWOTH;
    return (dir.st_mode & both) == both && owner != geteuid() && owner != dir.st_uid;
}

std::string GuardedText(const std::string &path, const char *what) {
    return "cannot write " + Quoted(path) + ": " + std::strerror(EACCES) + " (" + what +
           " in a sticky, world-writable directory that belongs to neither you nor the "
           "directory's owner)";
}

// A name in dir for a temporary or backup file of base, within NAME_MAX.
std::string HiddenName(const std::string &dir, const std::string &base, const std::string &suffix) {
    // One byte goes to the leading dot. With NAME_MAX at 255 and the 7 bytes of ".XXXXXX", 247
    // bytes of base remain, and 1 + 247 + 7 is 255 again. Cutting base is harmless to uniqueness,
    // which comes from the suffix.
    const size_t room = NAME_MAX - 1 - suffix.size();
    return dir + "/." + base.substr(0, room) + suffix;
}

// The name may be taken already: Rename relies on link failing with EEXIST and asks for another.
// The modulus 36 leaves out the array's closing NUL.
std::string RandomSuffix() {
    static std::mt19937 rng{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s = ".";
    for (int i = 0; i < 6; ++i)
        s += kChars[rng() % 36];
    return s + ".old";
}

// Whether a character device is a terminal (opened without becoming the
// controlling one, and without waiting).
bool IsTerminal(const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A device that cannot be opened counts as no terminal here; the open in OpenThrough reports
    // the error at Commit.
    if (fd < 0)
        return false;
    const bool tty = isatty(fd) != 0;
    close(fd);
    return tty;
}

} // namespace

// Returns false so that a check can record the kind, set the message and leave in one return
// statement. It replaces err, so text to be added must come after the call.
bool Outputs::Fail(std::string &err, OutputFault fault, const std::string &text) {
    fault_ = fault;
    err = text;
    return false;
}

// canonical stays empty here. DeclareFile and DeclareInput fill it in; a descriptor has no path to
// resolve and is compared by device and inode alone.
Outputs::Identity Outputs::IdentityOf(const struct stat &st) {
    Identity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.type = st.st_mode & S_IFMT;
    return id;
}

bool Outputs::Same(const Identity &a, const Identity &b) {
    // A character device (/dev/null) is no file to protect: outputs share it.
    if (a.type == S_IFCHR || b.type == S_IFCHR)
        return false;
    // Device and inode catch hard links and different spellings of an existing file. The canonical
    // path catches two outputs that do not exist yet, such as "a.png" and "./a.png"; an empty one
    // matches nothing.
    return (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino) ||
           (!a.canonical.empty() && a.canonical == b.canonical);
}

std::string Outputs::Name(const Target &t) {
    return t.path == "-" ? "'-' (standard output)" : Quoted(t.path);
}

// Inputs and outputs may be declared in either order: this looks through the outputs known so far,
// and CheckConflicts looks through the inputs when an output comes later. An input that cannot be
// found is no error here.
bool Outputs::DeclareInput(const std::string &path, const std::string &what, std::string &err) {
    Identity id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        id = IdentityOf(st);
    id.canonical = RealPath(path);
    const std::string name = Quoted(path) + " (" + what + ")";
    for (const Target &t : targets_)
        if (Same(id, t.id))
            return Fail(err, OutputFault::kUsage,
                        "the output " + Name(t) + " names the input " + name);
    inputs_.push_back({id, name});
    return true;
}

// Runs at Declare and again at Commit, since the directory may change in between. A rename needs
// write and search permission on the directory, not on the file it replaces, so the file's own
// mode is not tested.
bool Outputs::CheckReplace(const Target &t, std::string &err) {
    const std::string dir = DirOf(t.final);
    // HiddenName shortens long names, so the temporary file could be made even where the final
    // name is too long; without this test the error would come as late as the rename.
    if (BaseOf(t.final).size() > NAME_MAX)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, ENAMETOOLONG));
    struct stat dst;
    if (stat(dir.c_str(), &dst) != 0)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    // In a sticky directory only the owner of the file or of the directory
    // may replace the file.
    struct stat fst;
    const uid_t me = geteuid();
    // lstat, because a rename replaces the entry itself and not what it points to. A missing entry
    // has no owner to respect and passes.
    if ((dst.st_mode & S_ISVTX) && me != 0 && me != dst.st_uid &&
        lstat(t.final.c_str(), &fst) == 0 && fst.st_uid != me)
        return Fail(err, OutputFault::kIo,
                    "cannot replace " + Quoted(t.path) + ": " + std::strerror(EPERM) +
                        " (a sticky directory, and the file is another user's)");
    return true;
}

// Follows the links of t.path to what is written: a descriptor of the
// process (t.fd) or a file (t.final).
bool Outputs::Resolve(Target &t, std::string &err) {
    std::string p = t.path;
    for (int hops = 0;; ++hops) {
        // Asked before lstat at each hop, as the entry is itself a link. "/dev/stdout" typically
        // leads to "/proc/self/fd/1", which ends the walk here with descriptor 1.
        const int fd = OwnDescriptor(p);
        if (fd >= 0) {
            t.kind = Kind::kDescriptor;
            t.fd = fd;
            return true;
        }
        struct stat st;
        // A name that lstat cannot find ends the walk without an error, so a dangling link has its
        // target created. DeclareFile sorts out the failures other than a missing file.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            t.final = p;
            return true;
        }
        if (Guarded(p, st.st_uid))
            return Fail(err, OutputFault::kIo, GuardedText(t.path, "a link"));
        // Forty links are followed, hops 0 to 39; a further one is taken for a loop.
        if (hops >= 40)
            return Fail(err, OutputFault::kIo, CannotWrite(t.path, ELOOP));
        // A link's size is the length of its target, but some, as in /proc, report 0 and get
        // PATH_MAX. The extra byte reveals a cut-off result: a 12-byte target has a 13-byte
        // buffer, and 13 bytes read mean that the link has grown since lstat.
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || size_t(n) >= buf.size())
            return Fail(err, OutputFault::kIo, CannotWrite(t.path, n < 0 ? errno : ENAMETOOLONG));
        const std::string target(buf.data(), size_t(n));
        // A relative target counts from the link's own directory: "a/b" pointing to "../c" becomes
        // "a/../c".
        p = target[0] == '/' ? target : DirOf(p) + "/" + target;
    }
}

bool Outputs::DeclareDescriptor(Target &t, bool binary, std::string &err) {
    struct stat st;
    if (fstat(t.fd, &st) != 0)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    t.id = IdentityOf(st);
    const std::string what =
        t.fd == STDOUT_FILENO ? "standard output" : "descriptor " + std::to_string(t.fd);
    // Descriptor numbers are compared here because Same lets character devices be shared: "-" and
    // "/dev/stdout" on a terminal would both pass CheckConflicts. Two different descriptors open
    // on one regular file are left to that check.
    for (const Target &other : targets_)
        if (other.kind == Kind::kDescriptor && other.fd == t.fd)
            return Fail(err, OutputFault::kUsage,
                        (other.path == t.path ? Quoted(t.path) + " is given twice"
                                              : Quoted(other.path) + " and " + Quoted(t.path) +
                                                    " both are " + what) +
                            "; only one output can be " + what);
    if (binary && isatty(t.fd))
        return Fail(err, OutputFault::kUsage,
                    t.path == "-" ? "standard output is a terminal: redirect it, or give a file "
                                    "name instead of '-'"
                                  : Quoted(t.path) + " is a terminal: binary data is not "
                                                     "written to one");
    return true;
}

// Expects t.final from Resolve. Moves t.kind from kReplace to kThrough for whatever exists and is
// neither a regular file, a directory nor a block device; Write and Commit choose their path by
// it.
bool Outputs::DeclareFile(Target &t, bool binary, std::string &err) {
    struct stat st;
    if (stat(t.final.c_str(), &st) == 0) {
        t.id = IdentityOf(st);
        if (S_ISDIR(st.st_mode))
            return Fail(err, OutputFault::kIo, Quoted(t.path) + " is a directory");
        if (S_ISBLK(st.st_mode))
            return Fail(err, OutputFault::kIo,
                        Quoted(t.path) + " is a block device; refusing to write it");
        if (S_ISREG(st.st_mode)) {
            t.existed = true;
            // The permission bits alone are kept; set-user-ID, set-group-ID and sticky bits are
            // dropped.
            t.mode = st.st_mode & 0777;
            t.uid = st.st_uid;
            t.gid = st.st_gid;
            // Where another user's file could be planted for this user to
            // fill, the new file stays this user's.
            t.keepOwner = !Guarded(t.final, st.st_uid);
        } else {
            t.kind = Kind::kThrough;
            t.socketOrFifo = st.st_mode & S_IFMT;
            if ((S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) && Guarded(t.final, st.st_uid))
                return Fail(err, OutputFault::kIo,
                            GuardedText(t.path, S_ISFIFO(st.st_mode) ? "a FIFO" : "a socket"));
            // S_ISCHR is tested first so that a FIFO is not opened by the check: opening and
            // closing it could show its reader an end of file.
            if (binary && S_ISCHR(st.st_mode) && IsTerminal(t.final))
                return Fail(err, OutputFault::kUsage,
                            Quoted(t.path) + " is a terminal: binary data is not written to one");
        }
    } else if (errno != ENOENT) {
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    }
    // The directory is resolved and the name appended, because realpath fails on a file that does
    // not exist yet. If the directory is missing too, canonical stays empty and CheckReplace
    // reports it.
    const std::string dir = RealPath(DirOf(t.final));
    if (!dir.empty())
        t.id.canonical = dir + "/" + BaseOf(t.final);
    return t.kind != Kind::kReplace || CheckReplace(t, err);
}

// Must run before t joins targets_, or t would be found in conflict with itself.
bool Outputs::CheckConflicts(const Target &t, std::string &err) {
    for (const Target &other : targets_)
        if (Same(t.id, other.id))
            return Fail(err, OutputFault::kUsage,
                        Name(t) + " and " + Name(other) + " name the same file");
    for (const auto &input : inputs_)
        if (Same(t.id, input.first))
            return Fail(err, OutputFault::kUsage,
                        "the output " + Name(t) + " names the input " + input.second);
    return true;
}

int Outputs::Declare(const std::string &path, bool binary, std::string &err) {
    Target t;
    t.path = path;
    if (path.empty() || path.back() == '/') {
        Fail(err, OutputFault::kUsage, Quoted(path) + " is not a file name");
        return -1;
    }
    bool ok;
    if (path == "-") {
        t.kind = Kind::kDescriptor;
        t.fd = STDOUT_FILENO;
        ok = DeclareDescriptor(t, binary, err);
    } else {
        // Resolve has to run first: it may turn a path into a descriptor, and the choice of the
        // next check depends on that.
        ok = Resolve(t, err) && (t.kind == Kind::kDescriptor ? DeclareDescriptor(t, binary, err)
                                                             : DeclareFile(t, binary, err));
    }
    // A refused output is not added, so the numbers given out earlier stay valid.
    if (!ok || !CheckConflicts(t, err))
        return -1;
    targets_.push_back(std::move(t));
    return int(targets_.size() - 1);
}

// A target without a temporary file, or whose file has already gone, counts as removed. The signal
// handler's entry is dropped after the unlink, so that a signal in between still finds the name.
// On failure t.temp is kept for the caller's message.
bool Outputs::RemoveTemp(Target &t) {
    const bool gone = t.temp.empty() || unlink(t.temp.c_str()) == 0 || errno == ENOENT;
    ForgetTemporary(t.slot);
    t.slot = -1;
    if (gone)
        t.temp.clear();
    t.written = false;
    return gone;
}

namespace {

// The owner and group of the file replaced, where this process may set
// them (root: both; another user: a group of theirs), as editors keep them.
void KeepOwner(int fd, uid_t uid, gid_t gid) {
    if (fchown(fd, uid, gid) == 0)
        return;
    // An owner of -1 leaves the owner as it is. If the group is refused as well, the file stays as
    // it was created, and the write goes on.
    if (fchown(fd, uid_t(-1), gid) == 0)
        return;
}

} // namespace

// produce must not declare outputs: t is an element of targets_, which may move when the list
// grows, and the sinks hold a reference to it.
bool Outputs::Write(Target &t, const std::function<bool(const ByteSink &, std::string &)> &produce,
                    std::string &err) {
    if (t.written)
        return Fail(err, OutputFault::kUsage, Quoted(t.path) + " is written twice");
    // Bytes sent to a pipe or device cannot be taken back, so they wait in memory until Commit has
    // found every output written.
    if (t.kind != Kind::kReplace) {
        t.data.clear();
        const ByteSink sink = [&t](const void *p, size_t n, std::string &) {
            t.data.append(static_cast<const char *>(p), n);
            return true;
        };
        if (!produce(sink, err)) {
            t.data.clear();
            // Set directly rather than through Fail, which would overwrite the message produce has
            // put in err.
            fault_ = OutputFault::kIo;
            return false;
        }
        t.written = true;
        return true;
    }
    // The temporary file sits in the target's directory because rename works within one file
    // system. mkostemp writes the random letters over the X's, hence the writable, NUL-terminated
    // copy.
    std::string name = HiddenName(DirOf(t.final), BaseOf(t.final), ".XXXXXX");
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    t.temp.assign(buf.data());
    t.slot = RegisterTemporary(t.temp);
    // Owner before mode: until fchmod runs, the file has mkostemp's 0600 and stays closed to
    // others while its owner and group change.
    if (t.existed && t.keepOwner)
        KeepOwner(fd, t.uid, t.gid);
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the usual one.
    mode_t mode = t.mode;
    if (!t.existed) {
        // umask can be read only by setting it, so it is set to 0 and put back at once. A mask of
        // 022 gives 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    // Written through a buffer, so that small pieces do not each cost a call.
    std::string buffer;
    bool ok = true;
    const ByteSink sink = [&](const void *p, size_t n, std::string &e) {
        buffer.append(static_cast<const char *>(p), n);
        // Flushed once 1 MiB has gathered; a larger piece is written in one go, and what is left
        // at the end goes out after produce returns.
        if (buffer.size() < (size_t(1) << 20))
            return true;
        ok = WriteAll(fd, buffer, e, t.path);
        buffer.clear();
        return ok;
    };
    // The order of the operands matters: ok is read after produce has run, so the result of the
    // sink's last flush counts beside produce's own.
    ok = produce(sink, err) && ok;
    if (ok)
        ok = WriteAll(fd, buffer, err, t.path);
    // The descriptor is closed in either case, but its error is reported only if nothing failed
    // before. Some file systems report a failed write as late as this.
    if (close(fd) != 0 && ok)
        ok = Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    if (!ok) {
        if (!RemoveTemp(t)) {
            err += "; left behind: " + Quoted(t.temp);
            // Already named in err, so it is forgotten here; otherwise DiscardAll would try it and
            // report it a second time.
            t.temp.clear();
        }
        fault_ = OutputFault::kIo;
        return false;
    }
    t.written = true;
    return true;
}
bool Outputs::WriteAll(int fd, const std::string &data, std::string &err, const std::string &path) {
    const char *p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may take fewer bytes than offered: if 400 of 1000 go out, p moves on by 400 and
        // the loop offers the other 600. Empty data makes no call and succeeds.
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            // The cancel flag is looked at when a signal has interrupted the write; without a
            // cancel request the same bytes are offered again.
            if (cancel_ && *cancel_)
                return Fail(err, OutputFault::kIo, "cancelled");
            continue;
        }
        // A return of 0 sets no errno and would loop forever, so it is reported as a full device.
        if (n <= 0)
            return Fail(err, OutputFault::kIo, CannotWrite(path, n < 0 ? errno : ENOSPC));
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool Outputs::WritePng(int output, const ImageView &image, const PngWriteOptions &options,
                       std::string &err) {
    PngWriteOptions o = options;
    // A cancel flag of the caller's has precedence; the copy is needed because options is const.
    if (!o.cancel)
        o.cancel = cancel_;
    return WriteWith(
        output,
        [&](const ByteSink &sink, std::string &e) { return q32tex::WritePng(image, o, sink, e); },
        err);
}

bool Outputs::WriteBytes(int output, const void *data, size_t size, std::string &err) {
    return WriteWith(
        output, [&](const ByteSink &sink, std::string &e) { return sink(data, size, e); }, err);
}

bool Outputs::WriteWith(int output,
                        const std::function<bool(const ByteSink &, std::string &)> &produce,
                        std::string &err) {
    // Also catches the -1 of a failed Declare, and numbers kept after Commit or Discard, when
    // targets_ is empty. The sign is tested before the cast, which would make a negative number
    // huge.
    if (output < 0 || size_t(output) >= targets_.size())
        return Fail(err, OutputFault::kUsage, "no such output");
    return Write(targets_[size_t(output)], produce, err);
}

// If the write fails, the output stays declared but unwritten, and Commit refuses until it is
// written or discarded.
bool Outputs::AddPng(const std::string &path, const ImageView &image, std::string &err,
                     const PngWriteOptions &options) {
    const int k = Declare(path, true, err);
    return k >= 0 && WritePng(k, image, options, err);
}

// On success the caller owns fd and must close it; on failure nothing is left open.
bool Outputs::OpenThrough(Target &t, int &fd, std::string &err) {
    for (;;) {
        if (t.socketOrFifo == S_IFSOCK) {
            struct stat st;
            // A socket is checked by its path before connecting, since fstat on the connected
            // descriptor would describe that descriptor and not the entry in the directory. This
            // is why the check after the loop leaves sockets out.
            if (lstat(t.final.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
                Guarded(t.final, st.st_uid))
                return Fail(err, OutputFault::kIo,
                            "cannot write " + Quoted(t.path) + ": it changed after the check");
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The path and its closing NUL must both fit: with the 108 bytes of Linux, 107 are
            // left for the path.
            if (t.final.size() >= sizeof addr.sun_path)
                return Fail(err, OutputFault::kIo, CannotWrite(t.path, ENAMETOOLONG));
            std::memcpy(addr.sun_path, t.final.c_str(), t.final.size() + 1);
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                // close may change errno, which the tests below use to tell an interruption from a
                // real failure.
                const int e = errno;
                close(fd);
                fd = -1;
                errno = e;
            }
        } else {
            // A FIFO's open waits for its reader; a signal ends the wait.
            // The path's links were followed at the check: none is now.
            fd = open(t.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd >= 0)
            break;
        if (errno == EINTR && !(cancel_ && *cancel_))
            continue;
        if (errno == EINTR)
            return Fail(err, OutputFault::kIo, "cancelled");
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    }
    // What is open is what was checked.
    struct stat st;
    // The open descriptor is asked, not the path, so the answer holds for what will be written.
    // The type must match the declared one, and a FIFO's owner is judged anew.
    if (t.socketOrFifo != S_IFSOCK &&
        (fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != t.socketOrFifo ||
         (S_ISFIFO(st.st_mode) && Guarded(t.final, st.st_uid)))) {
        close(fd);
        return Fail(err, OutputFault::kIo,
                    "cannot write " + Quoted(t.path) + ": it changed after the check");
    }
    return true;
}

bool Outputs::WriteThrough(Target &t, std::string &err) {
    // The process's own descriptor is written but left open, unlike the one opened below.
    if (t.kind == Kind::kDescriptor)
        return WriteAll(t.fd, t.data, err, t.path);
    int fd = -1;
    if (!OpenThrough(t, fd, err))
        return false;
    const bool ok = WriteAll(fd, t.data, err, t.path);
    // An interrupted close is no failure: the bytes were handed over, and on Linux the descriptor
    // is released anyway.
    if (close(fd) != 0 && ok && errno != EINTR)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    return ok;
}

// Renames the written files into place, in order; done is the target of
// the rename that failed, or the end.
bool Outputs::Rename(size_t &done, std::string &failure) {
    int renames = 0;
    size_t last = 0; // the last rename: no later one can fail, so it needs no backup
    // With a single file to replace, that file is the last one and gets no backup: if its rename
    // fails, the old content is still in place.
    for (size_t i = 0; i < targets_.size(); ++i)
        if (targets_[i].kind == Kind::kReplace)
            last = i;
    for (done = 0; done < targets_.size(); ++done) {
        Target &t = targets_[done];
        if (t.kind != Kind::kReplace)
            continue;
        struct stat st;
        t.backup.clear();
        if (done != last && lstat(t.final.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // The previous file stays reachable until every rename is done.
            for (int attempt = 0; attempt < 20 && t.backup.empty(); ++attempt) {
                const std::string name =
                    HiddenName(DirOf(t.final), BaseOf(t.final), RandomSuffix());
                // A hard link is preferred because the final name then stays present throughout.
                // Where links are refused, the file is moved aside, and its name is missing until
                // the new file arrives. A name already taken leads to another attempt, up to 20.
                if (link(t.final.c_str(), name.c_str()) == 0) {
                    t.backup = name;
                    t.backupIsLink = true;
                } else if (errno != EEXIST) {
                    if (rename(t.final.c_str(), name.c_str()) == 0) {
                        t.backup = name;
                        t.backupIsLink = false;
                    }
                    break;
                }
            }
        }
        ++renames;
        const bool injected = failRename_ > 0 && renames == failRename_;
        if (injected || rename(t.temp.c_str(), t.final.c_str()) != 0) {
            failure = CannotWrite(t.path, injected ? EIO : errno);
            // This target: its previous file back where it was.
            if (!t.backup.empty()) {
                // With a link, the final name still holds the old file and just the extra name has
                // to go; a rename between two links to one file would do nothing and leave both. A
                // file that was moved aside is moved back.
                const bool back = t.backupIsLink ? unlink(t.backup.c_str()) == 0
                                                 : rename(t.backup.c_str(), t.final.c_str()) == 0;
                if (!back)
                    failure += "; its previous content stays at " + Quoted(t.backup);
                t.backup.clear();
            }
            return false;
        }
        // The temporary name no longer exists. Clearing it makes a later RemoveTemp skip this
        // target instead of unlinking a name that is no longer its own.
        ForgetTemporary(t.slot);
        t.slot = -1;
        t.temp.clear();
    }
    return true;
}

// After a failed rename: the targets renamed already get their previous
// content back, or are removed when there was none.
void Outputs::PutBack(size_t done, std::string &failure) {
    bool restored = true;
    // Stops before done: Rename has already dealt with the target that failed.
    for (size_t i = 0; i < done; ++i) {
        Target &t = targets_[i];
        if (t.kind != Kind::kReplace)
            continue;
        // The final name now holds the new file, so renaming the backup over it works for a link
        // and a moved file alike. The &= lets the loop go on after a failure and still remember
        // it.
        if (!t.backup.empty())
            restored &= rename(t.backup.c_str(), t.final.c_str()) == 0;
        else
            restored &= unlink(t.final.c_str()) == 0;
        t.backup.clear();
    }
    if (!restored)
        failure += "; some outputs could not be put back";
}

bool Outputs::Commit(std::string &err) {
    // This refusal discards nothing, so the caller can still write the missing output and commit
    // again.
    for (const Target &t : targets_)
        if (!t.written)
            return Fail(err, OutputFault::kUsage, Quoted(t.path) + " was not written");
    // Every file is checked again before the first byte leaves or the first
    // rename, so that a late refusal changes nothing.
    for (const Target &t : targets_)
        if (t.kind == Kind::kReplace && !CheckReplace(t, err)) {
            err += DiscardAll();
            return false;
        }
    // Sent before the renames: if a write fails here, the regular files still have their previous
    // content.
    for (Target &t : targets_)
        if (t.kind != Kind::kReplace && !WriteThrough(t, err)) {
            err += DiscardAll();
            return false;
        }

    // Lives to the end of the function, so it spans the renames, the way back after a failure and
    // the removal of the backups.
    SignalBlock block;
    size_t done = 0;
    std::string failure;
    if (!Rename(done, failure)) {
        PutBack(done, failure);
        failure += DiscardAll();
        return Fail(err, OutputFault::kIo, failure);
    }
    for (Target &t : targets_)
        if (!t.backup.empty())
            unlink(t.backup.c_str());
    // Ends the life of the output numbers. inputs_ is kept, so outputs declared later are still
    // checked against the inputs.
    targets_.clear();
    return true;
}

// Returns a tail to append to a message, empty when everything could be removed. RemoveTemp keeps
// the name of a file it could not delete, which is what gets listed.
std::string Outputs::DiscardAll() {
    std::string left;
    for (Target &t : targets_)
        if (t.kind == Kind::kReplace && !RemoveTemp(t))
            left += (left.empty() ? "" : ", ") + Quoted(t.temp);
    targets_.clear();
    return left.empty() ? "" : "; left behind: " + left;
}

// Also run by the destructor, where there is no one to tell, so the list of leftovers is dropped.
// After a successful Commit there are no targets and it does nothing.
void Outputs::Discard() {
    DiscardAll();
}

} // namespace q32tex
