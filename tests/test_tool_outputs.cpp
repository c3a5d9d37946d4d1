// q32tex's outputs never harm what sits at their paths: links, devices,
// FIFOs, sockets and standard output, one file named twice, a rename that
// fails half way, a sticky directory, signals and long names.
#include "signals.h"
#include "tool_support.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <sys/stat.h>

#include <thread>

namespace {

using namespace tooltest;

class Outputs : public ToolTest {
  protected:
    // The record of every render here, and its size.
    const Strings kRecord = {"render", "--noise", "gradient", "--size", "64x48"};

    Strings Render(Strings extra) const {
        Strings args = kRecord;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // A copy of the tool and its libraries that nobody (uid 65534) can run:
    // nobody may not reach the build tree (a clone in a private folder).
    RunOptions AsNobody() const {
        const std::string exe = Q32TEX_EXE, exeDir = exe.substr(0, exe.rfind('/'));
        const std::string bin = root_ + "/bin";
        const std::string copy = "mkdir -p '" + bin + "' && cp -P '" + exe + "' '" + exeDir +
                                 "'/libq32txtur*.so* '" + bin + "'";
        EXPECT_EQ(std::system(copy.c_str()), 0);
        RunOptions o;
        o.uid = kNobody;
        o.exe = bin + "/q32tex";
        o.libraryPath = bin;
        return o;
    }
    static constexpr uid_t kNobody = 65534;
    // True when the PNG bytes hold the library's render of the record.
    bool IsTheTexture(const std::string &png) const {
        Rec rec;
        rec.td->noiseType = 0;
        const LibraryRender lib = RenderInTest(rec.td, 64, 48);
        const Pixmap got = DecodeBytes(png);
        return got.width == 64 && got.height == 48 && got.pixels == lib.colour.pixels;
    }
};

// Reads everything from a descriptor into a string, on a thread.
struct Drain {
    std::string bytes;
    std::thread thread;
    explicit Drain(std::function<int()> open) {
        thread = std::thread([this, open] {
            const int fd = open();
            if (fd < 0)
                return;
            char buf[65536];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
                bytes.append(buf, size_t(n));
            close(fd);
        });
    }
    std::string Join() {
        thread.join();
        return bytes;
    }
};

TEST_F(Outputs, EveryKindOfTargetGetsTheSoundTreatment) {
    // Symbolic links are followed, also a dangling one and a relative one.
    Spit(Path("real.png"), "old");
    ASSERT_EQ(symlink("real.png", Path("link.png").c_str()), 0);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/new.png", Path("dangling.png").c_str()), 0);
    Result r = Run(Render({"-o", Path("link.png"), "--index", Path("dangling.png")}));
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(Path("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(Path("dangling.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(IsTheTexture(Slurp(Path("real.png"))));
    EXPECT_EQ(ReadBack(Path("sub/new.png")).channels, 1);

    // A character device made here (the numbers of /dev/null) is written
    // through and stays a device; /dev/full reports the full disk.
    ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    r = Run(Render({"-o", Path("null")}));
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(lstat(Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    r = Run(Render({"-o", "/dev/full"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write '/dev/full': No space left on device"), std::string::npos)
        << r.err;

    // A FIFO's reader and a socket's listener receive the PNG.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    Drain fifo([this] { return open(Path("fifo").c_str(), O_RDONLY); });
    r = Run(Render({"-o", Path("fifo")}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(fifo.Join()));
    ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Path("sock").c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);
    Drain socketPeer([server] { return accept(server, nullptr, nullptr); });
    r = Run(Render({"-o", Path("sock")}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(socketPeer.Join()));
    close(server);

    // "-" is standard output, and never a terminal for binary data.
    r = Run(Render({"-o", "-"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(r.out));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    RunOptions tty;
    tty.stdoutFd = slave;
    r = Run(Render({"-o", "-"}), tty);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("standard output is a terminal"), std::string::npos) << r.err;
    close(master);
    close(slave);
}

TEST_F(Outputs, OneFileNamedTwiceIsRefusedBeforeAnythingRenders) {
    Spit(Path("a.png"), "old a");
    WriteGrey(Path("m.png"), 64, 48, [](int x, int) { return uint8_t(x); });
    ASSERT_EQ(symlink("a.png", Path("link.png").c_str()), 0);
    ASSERT_EQ(link(Path("a.png").c_str(), Path("hard.png").c_str()), 0);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    Spit(Path("p.preset"), "hue = 3\n");
    const Strings before = ListDir(dir_);
    const struct {
        Strings args;
        const char *message;
    } cases[] = {
        {Render({"-o", Path("a.png"), "--index", Path("a.png")}), "name the same file"},
        {Render({"-o", Path("a.png"), "--index", Path("sub/../a.png")}), "name the same file"},
        {Render({"-o", Path("a.png"), "--index", Path("link.png")}), "name the same file"},
        {Render({"-o", Path("hard.png"), "--table", Path("a.png")}), "name the same file"},
        {Render({"-o", Path("new.png"), "--save-preset", Path("new.png")}), "name the same file"},
        {{"render", "--mask", Path("m.png"), "-o", Path("m.png")}, "names the input"},
        {{"render", "--preset", Path("p.preset"), "--save-preset", Path("p.preset")},
         "names the input"},
        {{"recolour", Path("m.png"), "--palette", "1", "-o", Path("sub/../m.png")},
         "names the input"},
        {Render({"-o", "-", "--index", "-"}), "only one output can be standard output"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(ListDir(dir_), before);
        EXPECT_EQ(Slurp(Path("a.png")), "old a");
    }
}

TEST_F(Outputs, AFailedRenamePutsTheEarlierOutputsBack) {
    // The n-th rename fails: every output keeps its previous content (or
    // stays missing), and no temporary or backup file is left.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        Spit(Path("a.png"), "old a");
        Spit(Path("b.png"), "old b");
        const Result r =
            Run(Render({"-o", Path("a.png"), "--index", Path("b.png"), "--table", Path("c.tab"),
                        "--test-fail-rename", std::to_string(failing)}));
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(": Input/output error"), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Path("a.png")), "old a");
        EXPECT_EQ(Slurp(Path("b.png")), "old b");
        EXPECT_EQ(ListDir(dir_), (Strings{"a.png", "b.png"}));
    }
    // Without the failure all three are replaced or made; a replaced file
    // keeps its permissions.
    ASSERT_EQ(chmod(Path("a.png").c_str(), 0640), 0);
    const Result r =
        Run(Render({"-o", Path("a.png"), "--index", Path("b.png"), "--table", Path("c.tab")}));
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(Path("a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(IsTheTexture(Slurp(Path("a.png"))));
    EXPECT_EQ(Slurp(Path("c.tab")).size(), 768u);
    EXPECT_EQ(ListDir(dir_), (Strings{"a.png", "b.png", "c.tab"}));
}

TEST_F(Outputs, AStickyDirectoryIsCheckedBeforeTheFirstRename) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as another user";
    const uid_t nobody = kNobody;
    // open/ is anyone's; in sticky/ (root's, mode 1777) only the owner of a
    // file may replace it.
    const std::string open = root_ + "/open", sticky = root_ + "/sticky";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    Spit(sticky + "/roots.png", "old");
    ASSERT_EQ(chmod((sticky + "/roots.png").c_str(), 0666), 0);
    Spit(sticky + "/mine.png", "old");
    ASSERT_EQ(chown((sticky + "/mine.png").c_str(), nobody, nobody), 0);
    const RunOptions asNobody = AsNobody();

    Result r = Run(Render({"-o", open + "/a.png", "--index", sticky + "/roots.png"}), asNobody);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot replace '" + sticky + "/roots.png': Operation not permitted"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Slurp(sticky + "/roots.png"), "old");
    EXPECT_EQ(ListDir(open), Strings{});
    EXPECT_EQ(ListDir(sticky), (Strings{"mine.png", "roots.png"}));

    r = Run(Render({"-o", open + "/a.png", "--index", sticky + "/mine.png"}), asNobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(Slurp(open + "/a.png")));
}

// A link, FIFO or socket that another user put into a sticky,
// world-writable folder is not written through, also by root (the kernel's
// own guard does not see a link the tool follows itself); one of the
// caller's or of the folder's owner is.
TEST_F(Outputs, OthersLinksFifosAndSocketsInAStickyFolderAreRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    // sticky/ is root's, shared/ nobody's; both mode 1777.
    const std::string sticky = root_ + "/sticky", shared = root_ + "/shared";
    for (const std::string &d : {sticky, shared}) {
        ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
        ASSERT_EQ(chmod(d.c_str(), 01777), 0);
    }
    ASSERT_EQ(chown(shared.c_str(), kNobody, kNobody), 0);
    Spit(Path("secret"), "root's");
    auto link = [&](const std::string &at, uid_t owner) {
        ASSERT_EQ(symlink(Path("secret").c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    };
    link(sticky + "/planted.png", kNobody);
    link(sticky + "/own.png", 0);
    link(shared + "/owners.png", kNobody);
    ASSERT_EQ(mkfifo((sticky + "/fifo").c_str(), 0666), 0);
    ASSERT_EQ(chown((sticky + "/fifo").c_str(), kNobody, kNobody), 0);
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (sticky + "/sock").c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);
    ASSERT_EQ(chown((sticky + "/sock").c_str(), kNobody, kNobody), 0);

    const struct {
        std::string output;
        const char *refused; // nullptr: written through the link
    } cases[] = {
        {sticky + "/planted.png", "(a link in a sticky, world-writable directory"},
        {sticky + "/fifo", "(a FIFO in a sticky, world-writable directory"},
        {sticky + "/sock", "(a socket in a sticky, world-writable directory"},
        {sticky + "/own.png", nullptr},
        {shared + "/owners.png", nullptr},
    };
    // A reader for the FIFO, so that a tool that writes it does not wait.
    const int reader = open((sticky + "/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        Spit(Path("secret"), "root's");
        const Result r = Run(Render({"-o", c.output}));
        if (c.refused) {
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.err.find("cannot write '" + c.output + "': Permission denied " + c.refused),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(Slurp(Path("secret")), "root's");
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(IsTheTexture(Slurp(Path("secret"))));
        }
    }
    close(reader);
    close(server);
}

// A descriptor named by its path is written as it is, as '-' is: a pipe, a
// socket, a file; a terminal is refused by any of its names.
TEST_F(Outputs, DescriptorsByNameAreWrittenAsTheyAre) {
    for (const char *name : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
        SCOPED_TRACE(name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        Drain drain([fd = fds[0]] { return fd; });
        RunOptions toPipe;
        toPipe.stdoutFd = fds[1];
        const Result r = Run(Render({"-o", name}), toPipe);
        close(fds[1]);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(IsTheTexture(drain.Join()));
    }
    // Another descriptor, a socket: what a shell's >(cmd) or a caller's
    // descriptor is.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    Drain peer([fd = pair[0]] { return fd; });
    Result r = Run(Render({"-o", "/dev/fd/" + std::to_string(pair[1])}));
    close(pair[1]);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(peer.Join()));
    r = Run(Render({"-o", "/dev/fd/99"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write '/dev/fd/99': Bad file descriptor"), std::string::npos)
        << r.err;

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(slave);
    RunOptions tty;
    tty.stdoutFd = slave;
    for (const std::string &name : {terminal, std::string("/dev/stdout")}) {
        SCOPED_TRACE(name);
        r = Run(Render({"-o", name}), tty);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("'" + name + "' is a terminal"), std::string::npos) << r.err;
    }
    // Text goes to a terminal.
    r = Run(Render({"--save-preset", terminal}), tty);
    EXPECT_EQ(r.code, 0) << r.err;
    close(master);
    close(slave);
    EXPECT_EQ(ListDir(dir_), Strings{});
}

// Standard output is compared by what it is with every named output and
// input before anything is rendered; one character device may take many.
TEST_F(Outputs, StandardOutputIsComparedWithTheNamedFiles) {
    Spit(Path("out.png"), "old");
    WriteGrey(Path("m.png"), 64, 48, [](int x, int) { return uint8_t(x); });
    const struct {
        std::string stdoutFile; // "" for the test's capture file
        Strings args;
        int code;
        std::string message;
    } cases[] = {
        {Path("out.png"), Render({"-o", Path("out.png"), "--index", "-"}), 2,
         "'-' (standard output) and '" + Path("out.png") + "' name the same file"},
        {Path("out.png"), Render({"--index", "-", "-o", Path("out.png")}), 2, "name the same file"},
        {Path("m.png"),
         {"render", "--mask", Path("m.png"), "-o", "-"},
         2,
         "the output '-' (standard output) names the input '" + Path("m.png") + "' (--mask)"},
        {"", Render({"-o", "/dev/stdout", "--index", "-"}), 2,
         "'/dev/stdout' and '-' both are standard output; only one output can be standard output"},
        {"", Render({"-o", "/dev/null", "--index", "/dev/null"}), 0, ""},
        {"/dev/null", Render({"-o", "-", "--index", "/dev/null"}), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.args));
        RunOptions o;
        if (!c.stdoutFile.empty())
            o.stdoutFd = open(c.stdoutFile.c_str(), O_WRONLY | O_CLOEXEC);
        const Result r = Run(c.args, o);
        if (o.stdoutFd >= 0)
            close(o.stdoutFd);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Path("out.png")), "old");
        EXPECT_EQ(ListDir(dir_), (Strings{"m.png", "out.png"}));
    }
}

// A replaced file keeps its owner and group where the tool may set them
// (root: both), except where another user's file could have been planted;
// its other hard links keep the old content.
TEST_F(Outputs, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const std::string sticky = root_ + "/sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const struct {
        std::string file;
        uid_t owner;
        gid_t group;
        uid_t kept; // the owner afterwards
    } cases[] = {
        {Path("theirs.png"), kNobody, kNobody, kNobody},
        {Path("group.png"), 0, kNobody, 0},
        {sticky + "/planted.png", kNobody, kNobody, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Spit(c.file, "old");
        ASSERT_EQ(chown(c.file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(link(c.file.c_str(), (c.file + ".link").c_str()), 0);
        const Result r = Run(Render({"-o", c.file}));
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.kept);
        EXPECT_EQ(st.st_gid, c.kept == c.owner ? c.group : 0);
        EXPECT_TRUE(IsTheTexture(Slurp(c.file)));
        EXPECT_EQ(Slurp(c.file + ".link"), "old");
    }
    // A user's own file keeps a group of theirs.
    const std::string open = root_ + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    Spit(open + "/mine.png", "old");
    ASSERT_EQ(chown((open + "/mine.png").c_str(), kNobody, 0), 0);
    const Result r = Run(Render({"-o", open + "/mine.png"}), AsNobody());
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((open + "/mine.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody) << "nobody is not in group 0: its own group";
}

// Temporary files: a stale one of a killed run is never reused; one that
// a folder turned read-only keeps is named, and the others are removed.
TEST_F(Outputs, LeftoversAreNamedAndStaleOnesLeftAlone) {
    Spit(Path(".a.png.Ab12Cd"), "stale");
    Result r = Run(Render({"-o", Path("a.png")}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Slurp(Path(".a.png.Ab12Cd")), "stale");
    EXPECT_EQ(ListDir(dir_), (Strings{".a.png.Ab12Cd", "a.png"}));
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as another user";
    // nobody writes into ro/ and rw/; the commit waits for the FIFO's
    // reader, and meanwhile ro/ turns read-only.
    const std::string ro = root_ + "/ro", rw = root_ + "/rw", fifo = root_ + "/fifo";
    for (const std::string &d : {ro, rw}) {
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    const RunOptions asNobody = AsNobody();
    std::thread reader([&] {
        for (int i = 0; i < 500 && (ListDir(ro).empty() || ListDir(rw).empty()); ++i)
            usleep(10000);
        chmod(ro.c_str(), 0555);
        // Without waiting in open(): poll tells the writer's bytes or its end.
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char buf[65536];
        for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 5000) > 0 && read(fd, buf, sizeof buf) > 0;) {
        }
        close(fd);
    });
    r = Run(Render({"-o", ro + "/a.png", "--index", rw + "/b.png", "--table", fifo}), asNobody);
    reader.join();
    EXPECT_EQ(r.code, 1);
    const Strings left = ListDir(ro);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".a.png.", 0), 0u) << left[0];
    EXPECT_NE(r.err.find("cannot write '" + ro + "/a.png': Permission denied; left behind: '" + ro +
                         "/" + left[0] + "'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ListDir(rw), Strings{});
}

TEST_F(Outputs, EverySignalCancelsAndLeavesThePreviousFile) {
    // At the first progress report of the render, and after the first band
    // of the PNG has gone into its temporary file.
    for (const char *signal : {"INT", "TERM", "HUP", "QUIT"})
        for (const char *when : {"1", "write"}) {
            SCOPED_TRACE(std::string(signal) + " at " + when);
            Spit(Path("a.png"), "old");
            const Result r = Run({"render", "--size", "1024x1024", "-o", Path("a.png"),
                                  "--test-signal-at", std::string(signal) + ":" + when});
            EXPECT_EQ(r.code, 128 + q32tex::ParseSignal(signal));
            EXPECT_NE(r.err.find("q32tex: cancelled"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("no file written"), std::string::npos) << r.err;
            EXPECT_EQ(Slurp(Path("a.png")), "old");
            EXPECT_EQ(ListDir(dir_), Strings{"a.png"});
        }
}

TEST_F(Outputs, ASignalEndsTheWaitForAFifosReader) {
    // The texture is written to its temporary file; the FIFO has no reader,
    // so the commit waits in open() until SIGTERM ends it.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(Q32TEX_EXE, Q32TEX_EXE, "render", "--size", "64x48", "-o", Path("a.png").c_str(),
              "--index", Path("fifo").c_str(), (char *)nullptr);
        _exit(127);
    }
    // Wait until the temporary file of a.png exists: the tool then waits.
    for (int i = 0; i < 500 && ListDir(dir_).size() < 2; ++i)
        usleep(10000);
    ASSERT_EQ(ListDir(dir_).size(), 2u);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(ListDir(dir_), Strings{"fifo"});
}

TEST(OutputSignals, ASecondSignalRemovesTheTemporariesAndEnds) {
    char dir[] = "/tmp/q32tex-signal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string temp = std::string(dir) + "/.a.png.tmp";
    const pid_t pid = fork();
    if (pid == 0) {
        q32tex::InstallSignalHandlers();
        Spit(temp, "partial");
        q32tex::RegisterTemporary(temp);
        raise(SIGTERM); // the first: noted
        if (q32tex::g_signal != SIGTERM)
            _exit(3);
        raise(SIGHUP); // the second: clean up and end
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_FALSE(Exists(temp));
    rmdir(dir);
}

TEST_F(Outputs, NamesUpToNameMaxWork) {
    const std::string longest = std::string(251, 'n') + ".png"; // 255 bytes
    Result r = Run(Render({"-o", Path(longest)}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(IsTheTexture(Slurp(Path(longest))));
    // Replacing it goes through a temporary name of the same directory.
    r = Run(Render({"-o", Path(longest)}));
    EXPECT_EQ(r.code, 0) << r.err;
    r = Run(Render({"-o", Path("x" + longest)}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir_), Strings{longest});
}

} // namespace
