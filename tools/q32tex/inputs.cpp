/*
 * Reads input through raw descriptors, checking the cancel flag before each open and read attempt.
 * ReadWholeFile drives an InputFile on its own stack: Open, then Read chunk by chunk until an
 * empty read or a status other than kOk, while the destructor closes the descriptor on every way
 * out. Failed system calls go through Failed, which keeps both the error number and its text.
 */
#include "inputs.h"

#include "quoted.h"
#include "signals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q32tex {

InputFile::~InputFile() {
    if (fd_ >= 0)
        close(fd_);
}

InputStatus InputFile::Failed(const char *doing, int error) {
    errno_ = error;
    error_ = std::string("cannot ") + doing + " " + Quoted(path_) + ": " + std::strerror(error);
    return InputStatus::kFailed;
}

InputStatus InputFile::Open(const std::string &path) {
    path_ = path;
    for (;;) {
        if (cancel_ && *cancel_)
            return InputStatus::kCancelled;
        // O_NONBLOCK lets a FIFO open without a writer and leaves the waiting to Read; O_NOCTTY
        // keeps a terminal from becoming the controlling one.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0)
            break;
        if (errno != EINTR)
            return Failed("open", errno);
    }
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return Failed("read", errno);
    regular_ = S_ISREG(st.st_mode);
    return InputStatus::kOk;
}

InputStatus InputFile::Read(void *buf, size_t n, size_t &got) {
    got = 0;
    for (;;) {
        if (cancel_ && *cancel_)
            return InputStatus::kCancelled;
        // A FIFO opened without waiting reads as ended until a writer
        // comes: wait for its bytes (or its end) first.
        if (!regular_ && !WaitReadable(fd_, cancel_))
            return InputStatus::kCancelled;
        const ssize_t r = read(fd_, buf, n);
        if (r >= 0) {
            got = size_t(r);
            return InputStatus::kOk;
        }
        // EAGAIN only means no bytes yet on this non-blocking descriptor, so the loop returns to
        // the cancel check and the wait.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return Failed("read", errno);
    }
}

InputStatus ReadWholeFile(const std::string &path, size_t limit, std::string &out, std::string &err,
                          const volatile std::sig_atomic_t *cancel, bool regularOnly) {
    InputFile file(cancel);
    InputStatus status = file.Open(path);
    if (status == InputStatus::kOk && regularOnly && !file.Regular())
        status = InputStatus::kNotRegular;
    std::string data;
    char buf[65536];
    while (status == InputStatus::kOk) {
        size_t got = 0;
        status = file.Read(buf, sizeof buf, got);
        if (status != InputStatus::kOk || got == 0)
            break;
        data.append(buf, got);
        // Tested after the append: a file of exactly limit bytes passes, and data exceeds limit by
        // at most one buffer.
        if (data.size() > limit)
            status = InputStatus::kTooLarge;
    }
    if (status == InputStatus::kFailed)
        err = file.ErrorText();
    else if (status == InputStatus::kOk)
        out = std::move(data);
    return status;
}

} // namespace q32tex
