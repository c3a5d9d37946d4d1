#include "outputs.h"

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

std::string Quote(const std::string &path) {
    return "'" + path + "'";
}

std::string CannotWrite(const std::string &path, int error) {
    return "cannot write " + Quote(path) + ": " + std::strerror(error);
}

// Follows symbolic links to the path that is finally written.
bool FollowLinks(const std::string &path, std::string &final, int &error) {
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            final = p;
            return true;
        }
        if (hops >= 40) {
            error = ELOOP;
            return false;
        }
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || size_t(n) >= buf.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string target(buf.data(), size_t(n));
        p = target[0] == '/' ? target : DirOf(p) + "/" + target;
    }
}

// A name in dir for a temporary or backup file of base, within NAME_MAX.
std::string HiddenName(const std::string &dir, const std::string &base, const std::string &suffix) {
    const size_t room = NAME_MAX - 1 - suffix.size();
    return dir + "/." + base.substr(0, room) + suffix;
}

std::string RandomSuffix() {
    static std::mt19937 rng{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s = ".";
    for (int i = 0; i < 6; ++i)
        s += kChars[rng() % 36];
    return s + ".old";
}

} // namespace

bool Outputs::Fail(std::string &err, OutputFault fault, const std::string &text) {
    fault_ = fault;
    err = text;
    return false;
}

bool Outputs::Same(const Identity &a, const Identity &b) {
    return (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino) ||
           (!a.canonical.empty() && a.canonical == b.canonical);
}

bool Outputs::DeclareInput(const std::string &path, const std::string &what, std::string &err) {
    Identity id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    if (char *real = realpath(path.c_str(), nullptr)) {
        id.canonical = real;
        std::free(real);
    }
    const std::string name = Quote(path) + " (" + what + ")";
    for (const Target &t : targets_)
        if (t.kind != Kind::kStdout && Same(id, t.id))
            return Fail(err, OutputFault::kUsage,
                        "the output " + Quote(t.path) + " names the input " + name);
    inputs_.push_back({id, name});
    return true;
}

bool Outputs::CheckReplace(const Target &t, std::string &err) {
    const std::string dir = DirOf(t.final);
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
    if ((dst.st_mode & S_ISVTX) && me != 0 && me != dst.st_uid &&
        lstat(t.final.c_str(), &fst) == 0 && fst.st_uid != me)
        return Fail(err, OutputFault::kIo,
                    "cannot replace " + Quote(t.path) + ": " + std::strerror(EPERM) +
                        " (a sticky directory, and the file is another user's)");
    return true;
}

int Outputs::Declare(const std::string &path, bool binary, std::string &err) {
    Target t;
    t.path = path;
    if (path.empty() || path.back() == '/') {
        Fail(err, OutputFault::kUsage, Quote(path) + " is not a file name");
        return -1;
    }
    if (path == "-") {
        for (const Target &other : targets_)
            if (other.kind == Kind::kStdout) {
                Fail(err, OutputFault::kUsage, "only one output can be '-' (standard output)");
                return -1;
            }
        if (binary && isatty(STDOUT_FILENO)) {
            Fail(err, OutputFault::kUsage,
                 "standard output is a terminal: redirect it, or give a file name instead "
                 "of '-'");
            return -1;
        }
        t.kind = Kind::kStdout;
        targets_.push_back(std::move(t));
        return int(targets_.size() - 1);
    }
    int error = 0;
    if (!FollowLinks(path, t.final, error)) {
        Fail(err, OutputFault::kIo, CannotWrite(path, error));
        return -1;
    }
    struct stat st;
    if (stat(t.final.c_str(), &st) == 0) {
        t.id.exists = true;
        t.id.dev = st.st_dev;
        t.id.ino = st.st_ino;
        if (S_ISDIR(st.st_mode)) {
            Fail(err, OutputFault::kIo, Quote(path) + " is a directory");
            return -1;
        }
        if (S_ISBLK(st.st_mode)) {
            Fail(err, OutputFault::kIo, Quote(path) + " is a block device; refusing to write it");
            return -1;
        }
        if (S_ISREG(st.st_mode)) {
            t.existed = true;
            t.mode = st.st_mode & 0777;
        } else {
            t.kind = Kind::kThrough;
            t.socketOrFifo = st.st_mode & S_IFMT;
        }
    } else if (errno != ENOENT) {
        Fail(err, OutputFault::kIo, CannotWrite(path, errno));
        return -1;
    }
    const std::string dir = DirOf(t.final);
    if (char *real = realpath(dir.c_str(), nullptr)) {
        t.id.canonical = std::string(real) + "/" + BaseOf(t.final);
        std::free(real);
    }
    if (t.kind == Kind::kReplace && !CheckReplace(t, err))
        return -1;
    for (const Target &other : targets_)
        if (other.kind != Kind::kStdout && Same(t.id, other.id)) {
            Fail(err, OutputFault::kUsage,
                 Quote(path) + " and " + Quote(other.path) + " name the same file");
            return -1;
        }
    for (const auto &input : inputs_)
        if (Same(t.id, input.first)) {
            Fail(err, OutputFault::kUsage,
                 "the output " + Quote(path) + " names the input " + input.second);
            return -1;
        }
    targets_.push_back(std::move(t));
    return int(targets_.size() - 1);
}

void Outputs::RemoveTemp(Target &t) {
    if (!t.temp.empty())
        unlink(t.temp.c_str());
    ForgetTemporary(t.slot);
    t.slot = -1;
    t.temp.clear();
    t.written = false;
}

bool Outputs::Write(Target &t, const std::function<bool(const ByteSink &, std::string &)> &produce,
                    std::string &err) {
    if (t.written)
        return Fail(err, OutputFault::kUsage, Quote(t.path) + " is written twice");
    if (t.kind != Kind::kReplace) {
        t.data.clear();
        const ByteSink sink = [&t](const void *p, size_t n, std::string &) {
            t.data.append(static_cast<const char *>(p), n);
            return true;
        };
        if (!produce(sink, err)) {
            t.data.clear();
            fault_ = OutputFault::kIo;
            return false;
        }
        t.written = true;
        return true;
    }
    std::string name = HiddenName(DirOf(t.final), BaseOf(t.final), ".XXXXXX");
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    t.temp.assign(buf.data());
    t.slot = RegisterTemporary(t.temp);
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the usual one.
    mode_t mode = t.mode;
    if (!t.existed) {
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
        if (buffer.size() < (size_t(1) << 20))
            return true;
        ok = WriteAll(fd, buffer, e, t.path);
        buffer.clear();
        return ok;
    };
    ok = produce(sink, err) && ok;
    if (ok)
        ok = WriteAll(fd, buffer, err, t.path);
    if (close(fd) != 0 && ok)
        ok = Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    if (!ok) {
        RemoveTemp(t);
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
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            if (cancel_ && *cancel_)
                return Fail(err, OutputFault::kIo, "cancelled");
            continue;
        }
        if (n <= 0)
            return Fail(err, OutputFault::kIo, CannotWrite(path, n < 0 ? errno : ENOSPC));
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool Outputs::WritePng(int output, const ImageView &image, const PngWriteOptions &options,
                       std::string &err) {
    if (output < 0 || size_t(output) >= targets_.size())
        return Fail(err, OutputFault::kUsage, "no such output");
    PngWriteOptions o = options;
    if (!o.cancel)
        o.cancel = cancel_;
    return Write(
        targets_[size_t(output)],
        [&](const ByteSink &sink, std::string &e) { return q32tex::WritePng(image, o, sink, e); },
        err);
}

bool Outputs::WriteBytes(int output, const void *data, size_t size, std::string &err) {
    if (output < 0 || size_t(output) >= targets_.size())
        return Fail(err, OutputFault::kUsage, "no such output");
    return Write(
        targets_[size_t(output)],
        [&](const ByteSink &sink, std::string &e) { return sink(data, size, e); }, err);
}

bool Outputs::WriteWith(int output,
                        const std::function<bool(const ByteSink &, std::string &)> &produce,
                        std::string &err) {
    if (output < 0 || size_t(output) >= targets_.size())
        return Fail(err, OutputFault::kUsage, "no such output");
    return Write(targets_[size_t(output)], produce, err);
}

bool Outputs::AddPng(const std::string &path, const ImageView &image, std::string &err,
                     const PngWriteOptions &options) {
    const int k = Declare(path, true, err);
    return k >= 0 && WritePng(k, image, options, err);
}

bool Outputs::WriteThrough(Target &t, std::string &err) {
    if (t.kind == Kind::kStdout)
        return WriteAll(STDOUT_FILENO, t.data, err, "-");
    int fd = -1;
    for (;;) {
        if (t.socketOrFifo == S_IFSOCK) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (t.final.size() >= sizeof addr.sun_path)
                return Fail(err, OutputFault::kIo, CannotWrite(t.path, ENAMETOOLONG));
            std::memcpy(addr.sun_path, t.final.c_str(), t.final.size() + 1);
            fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                const int e = errno;
                close(fd);
                fd = -1;
                errno = e;
            }
        } else {
            // A FIFO's open waits for its reader; a signal ends the wait.
            fd = open(t.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (fd >= 0)
            break;
        if (errno == EINTR && !(cancel_ && *cancel_))
            continue;
        if (errno == EINTR)
            return Fail(err, OutputFault::kIo, "cancelled");
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    }
    const bool ok = WriteAll(fd, t.data, err, t.path);
    if (close(fd) != 0 && ok && errno != EINTR)
        return Fail(err, OutputFault::kIo, CannotWrite(t.path, errno));
    return ok;
}

bool Outputs::Commit(std::string &err) {
    for (const Target &t : targets_)
        if (!t.written)
            return Fail(err, OutputFault::kUsage, Quote(t.path) + " was not written");
    // Every file is checked again before the first byte leaves or the first
    // rename, so that a late refusal changes nothing.
    for (const Target &t : targets_)
        if (t.kind == Kind::kReplace && !CheckReplace(t, err)) {
            Discard();
            return false;
        }
    for (Target &t : targets_)
        if (t.kind != Kind::kReplace && !WriteThrough(t, err)) {
            Discard();
            return false;
        }

    SignalBlock block;
    int renames = 0;
    std::string failure;
    size_t last = 0; // the last rename: no later one can fail, so it needs no backup
    for (size_t i = 0; i < targets_.size(); ++i)
        if (targets_[i].kind == Kind::kReplace)
            last = i;
    size_t done = 0;
    for (; done < targets_.size(); ++done) {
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
                const bool back = t.backupIsLink ? unlink(t.backup.c_str()) == 0
                                                 : rename(t.backup.c_str(), t.final.c_str()) == 0;
                if (!back)
                    failure += "; its previous content stays at " + Quote(t.backup);
                t.backup.clear();
            }
            break;
        }
        ForgetTemporary(t.slot);
        t.slot = -1;
        t.temp.clear();
    }
    if (!failure.empty()) {
        // The targets renamed already: their previous content back, or gone
        // when there was none.
        bool restored = true;
        for (size_t i = 0; i < done; ++i) {
            Target &t = targets_[i];
            if (t.kind != Kind::kReplace)
                continue;
            if (!t.backup.empty())
                restored &= rename(t.backup.c_str(), t.final.c_str()) == 0;
            else
                restored &= unlink(t.final.c_str()) == 0;
            t.backup.clear();
        }
        Discard();
        if (!restored)
            failure += "; some outputs could not be put back";
        return Fail(err, OutputFault::kIo, failure);
    }
    for (Target &t : targets_)
        if (!t.backup.empty())
            unlink(t.backup.c_str());
    targets_.clear();
    return true;
}

void Outputs::Discard() {
    for (Target &t : targets_)
        if (t.kind == Kind::kReplace)
            RemoveTemp(t);
    targets_.clear();
}

} // namespace q32tex
