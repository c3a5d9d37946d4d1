// Shared by the tool's tests: running the built q32tex as a child process,
// a temporary folder per test, and the library's own render of a record to
// compare the tool's files with.
#ifndef Q32_TOOL_SUPPORT_H
#define Q32_TOOL_SUPPORT_H

#include "outputs.h"
#include "png_io.h"

#include "q32global.h"
#include "q32hostext.h"
#include "q32txtur.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tooltest {

using q32tex::Pixmap;
using Strings = std::vector<std::string>;

inline std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Result {
    int code = -1;   // exit code, or 128 + the signal that ended it
    std::string out; // standard output
    std::string err; // standard error
    rusage usage{};  // of this child alone
};

struct RunOptions {
    // The child's standard output: a file of the test (captured into out)
    // unless another descriptor is given.
    int stdoutFd = -1;
    uid_t uid = 0; // run as this user when not 0 (the test runs as root)
    std::string exe = Q32TEX_EXE;
    std::string libraryPath; // the child's LD_LIBRARY_PATH when not empty
    int killAfter = 0;       // seconds: a child still running then is killed (0: wait)
};

// Waits for the child; after seconds (when not 0) kills it first.
inline int WaitFor(pid_t pid, int seconds, rusage *usage = nullptr) {
    int status = 0;
    rusage ignored{};
    for (int waited = 0; seconds > 0 && waited < seconds * 100; ++waited) {
        if (wait4(pid, &status, WNOHANG, usage ? usage : &ignored) == pid)
            return status;
        usleep(10000);
    }
    if (seconds > 0)
        kill(pid, SIGKILL);
    wait4(pid, &status, 0, usage ? usage : &ignored);
    return status;
}

// Runs q32tex with the arguments; stdout and stderr are collected through
// files beside dir.
inline Result RunTool(const Strings &args, const std::string &dir, const RunOptions &o = {}) {
    const std::string outPath = dir + "/../stdout.txt", errPath = dir + "/../stderr.txt";
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (o.libraryPath.empty() || std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            env.push_back(*e);
    if (!o.libraryPath.empty())
        env.push_back("LD_LIBRARY_PATH=" + o.libraryPath);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int out = o.stdoutFd >= 0 ? o.stdoutFd
                                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        dup2(out, 1);
        if (o.uid && (setgid(o.uid) != 0 || setuid(o.uid) != 0))
            _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(o.exe.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execve(o.exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Result r;
    const int status = WaitFor(pid, o.killAfter, &r.usage);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = Slurp(errPath);
    if (o.stdoutFd < 0)
        r.out = Slurp(outPath);
    return r;
}

// Starts q32tex with the arguments, standard output to /dev/null and
// standard error into errPath; the caller waits for it.
inline pid_t Spawn(const Strings &args, const std::string &errPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int null = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        dup2(null, 1);
        std::vector<char *> argv{const_cast<char *>(Q32TEX_EXE)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(Q32TEX_EXE, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits (at most 5 s) until the process has path open for reading only (as
// the tool opens its inputs, unlike what a child holds before its exec);
// false if it never has.
inline bool WaitUntilOpen(pid_t pid, const std::string &path) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 500; ++i) {
        bool found = false;
        if (DIR *d = opendir((proc + "/fd").c_str())) {
            while (dirent *e = readdir(d)) {
                char target[4096];
                const ssize_t n =
                    readlink((proc + "/fd/" + e->d_name).c_str(), target, sizeof target);
                if (n <= 0 || std::string(target, size_t(n)) != path)
                    continue;
                const std::string info = Slurp(proc + "/fdinfo/" + e->d_name);
                const size_t flags = info.find("flags:");
                found |=
                    flags != std::string::npos &&
                    (std::strtol(info.c_str() + flags + 6, nullptr, 8) & O_ACCMODE) == O_RDONLY;
            }
            closedir(d);
        }
        if (found)
            return true;
        usleep(10000);
    }
    return false;
}

// Standard output of a shell command.
inline std::string Capture(const std::string &command, int *status = nullptr) {
    std::string out;
    std::FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

inline std::string Joined(const Strings &args) {
    std::string s;
    for (const std::string &a : args)
        s += a + " ";
    return s;
}

// The library's own render of a record in mode 2, with its index image.
struct LibraryRender {
    Pixmap colour, index;
    uint8_t table[768] = {};
};

inline LibraryRender RenderInTest(TextureData *td, int w, int h, const Pixmap *mask = nullptr) {
    LibraryRender out;
    BufferHandle dest = 0, index = 0, maskImage = 0;
    if (mask) {
        w = mask->width;
        h = mask->height;
        EXPECT_NE(buf32Alloc(&maskImage, 8, w, h, 0, 0), 0);
        buf32MergeMem(maskImage, 0, 0, mask->pixels.data(), w, h);
    }
    EXPECT_NE(buf32Alloc(&index, 8, w, h, 0, 0), 0);
    GenerateRequest req{};
    req.mode = 2;
    req.data = td;
    req.width = w;
    req.height = h;
    req.mask = maskImage;
    req.dest = &dest;
    req.index = &index;
    req.colorTableOut = out.table;
    EXPECT_EQ(q32GenerateTexture(req), 1);
    for (auto [handle, px, ch] : {std::tuple{dest, &out.colour, 3}, {index, &out.index, 1}}) {
        px->width = w;
        px->height = h;
        px->channels = ch;
        px->pixels.assign(size_t(w) * h * size_t(ch), 0);
        buf32GetMem(handle, 0, 0, w, h, px->pixels.data());
        buf32Free(handle);
    }
    if (maskImage)
        buf32Free(maskImage);
    return out;
}

inline Pixmap ReadBack(const std::string &path) {
    Pixmap p;
    std::string err;
    EXPECT_EQ(q32tex::ReadPng(path, p, err), q32tex::PngStatus::kOk) << err;
    return p;
}

inline Pixmap DecodeBytes(const std::string &bytes) {
    Pixmap p;
    std::string err;
    std::FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return p;
    EXPECT_EQ(q32tex::DecodePng(f, "bytes", p, err), q32tex::PngStatus::kOk) << err;
    std::fclose(f);
    return p;
}

inline void WriteGrey(const std::string &path, int w, int h,
                      const std::function<uint8_t(int, int)> &f) {
    Pixmap p;
    p.width = w;
    p.height = h;
    p.channels = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(f(x, y));
    q32tex::Outputs out;
    std::string err;
    ASSERT_TRUE(out.AddPng(path, p.View(), err)) << err;
    ASSERT_TRUE(out.Commit(err)) << err;
}

// Every entry of a directory but . and .., sorted.
inline Strings ListDir(const std::string &dir) {
    Strings names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A record owned by the test.
struct Rec {
    TextureData *td = nullptr;
    Rec() { q32TextureDataAlloc(&td, 0, 1); }
    ~Rec() { q32TextureDataFree(td); }
    Rec(const Rec &) = delete;
    Rec &operator=(const Rec &) = delete;
    void Keys(std::vector<ColorEntry> k) {
        q32TextureSetColorEntry(td, int32_t(k.size()), k.data());
    }
    void Palette(int n) {
        int32_t count = 0;
        ColorEntry *k = nullptr;
        ASSERT_EQ(q32GetPredefined256ColorTable(n, 0, &count, &k, nullptr), 1);
        q32TextureSetColorEntry(td, count, k);
        GlobalFree(GlobalHandle(k));
    }
};

// A temporary folder per test: root_/out is where the tool writes.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/q32tex-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        chmod(root_.c_str(), 0755);
        dir_ = root_ + "/out";
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    Result Run(const Strings &args, const RunOptions &o = {}) const {
        return RunTool(args, dir_, o);
    }

    std::string root_, dir_;
};

} // namespace tooltest

#endif
