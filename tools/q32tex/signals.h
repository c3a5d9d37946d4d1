// The signals that end a command (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the
// first one sets g_signal, which renders, reads and writes poll; a second one
// removes the registered temporary files and ends the process the usual way.
#ifndef Q32TEX_SIGNALS_H
#define Q32TEX_SIGNALS_H

#include <csignal>
#include <string>

namespace q32tex {

// Number of the first signal received, 0 while none.
extern volatile std::sig_atomic_t g_signal;

void InstallSignalHandlers();
// Name of a signal ("SIGTERM"), or "signal N".
std::string SignalName(int signal);
// Parses "TERM", "SIGTERM" or a number of one of the four signals; 0 if none.
int ParseSignal(const std::string &text);

// Temporary files the handler removes: at most kMaxTemporaries at a time.
constexpr int kMaxTemporaries = 16;
// Slot of the registered path, -1 when every slot is taken.
int RegisterTemporary(const std::string &path);
void ForgetTemporary(int slot);

// Waits until fd has bytes to read or its end (or an error to tell), or
// until one of the four signals sets *cancel; false then.  The signals are
// let through only inside the wait (ppoll), so that one that comes at any
// moment, also just before the wait, ends it.
bool WaitReadable(int fd, const volatile std::sig_atomic_t *cancel);

// Holds the four signals back while it lives (a commit, the start of a
// worker thread, which inherits the mask); pending ones arrive afterwards.
class SignalBlock {
  public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

  private:
    sigset_t old_;
};

} // namespace q32tex

#endif
