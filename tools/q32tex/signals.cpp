/*
 * Records the first ending signal in a flag for other code to poll, and makes a second one clean
 * up and kill the process. The handler shares a fixed table of paths with RegisterTemporary and
 * ForgetTemporary, so it needs no memory allocation. WaitReadable and SignalBlock work on the
 * signal mask of the calling thread.
 */
#include "signals.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace q32tex {

volatile std::sig_atomic_t g_signal = 0;

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the main thread before used[i] is set, read by the handler.
char g_paths[kMaxTemporaries][PATH_MAX];
volatile std::sig_atomic_t g_used[kMaxTemporaries];

void OnSignal(int signal) {
    if (g_signal == 0) {
        g_signal = signal;
        return;
    }
    // A second signal: clean up and end at once (async-signal-safe calls only).
    for (int i = 0; i < kMaxTemporaries; ++i)
        if (g_used[i])
            unlink(g_paths[i]);
    // The default action is restored and the signal unblocked, as it is held back while its own
    // handler runs; raise then ends the process with that signal as the cause its parent sees.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigaction(signal, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

sigset_t SignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals)
        sigaddset(&set, s);
    return set;
}

} // namespace

void InstallSignalHandlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking open or write (a FIFO without a reader)
    // returns EINTR, so the signal is seen.
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(signal);
    }
}

int ParseSignal(const std::string &text) {
    // The prefix is dropped before either comparison, so SIG15 is read like 15. Case matters.
    std::string name = text.rfind("SIG", 0) == 0 ? text.substr(3) : text;
    for (int s : kSignals)
        if (name == SignalName(s).substr(3) || name == std::to_string(s))
            return s;
    return 0;
}

int RegisterTemporary(const std::string &path) {
    // A path that would not fit with its terminating zero also gets -1.
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kMaxTemporaries; ++i)
        if (!g_used[i]) {
            std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
            g_used[i] = 1;
            return i;
        }
    return -1;
}

// Accepts the -1 of a failed registration and does nothing.
void ForgetTemporary(int slot) {
    if (slot >= 0 && slot < kMaxTemporaries)
        g_used[slot] = 0;
}

bool WaitReadable(int fd, const volatile std::sig_atomic_t *cancel) {
    const sigset_t set = SignalSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    bool ok = true;
    for (;;) {
        if (cancel && *cancel) {
            ok = false;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // Only EINTR goes round again, to look at cancel; another error counts as ready, so the
        // caller's read reports it.
        if (ppoll(&p, 1, nullptr, &old) >= 0 || errno != EINTR)
            break;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

SignalBlock::SignalBlock() {
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

// Puts back the earlier mask instead of unblocking, so blocks can be nested.
SignalBlock::~SignalBlock() {
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace q32tex
