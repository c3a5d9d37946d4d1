// Input files (presets, masks, index images, tables), read so that a signal
// ends every wait: opening never waits (a FIFO without a writer, a device),
// and a read of anything but a regular file first waits for bytes in
// WaitReadable.  A FIFO is still read as it would be without: its bytes come
// once a writer has opened it, and its end once the writer has closed it.
#ifndef Q32TEX_INPUTS_H
#define Q32TEX_INPUTS_H

#include <csignal>
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace q32tex {

enum class InputStatus { kOk, kFailed, kCancelled, kTooLarge, kNotRegular };

class InputFile {
  public:
    // cancel: set by a signal (g_signal); a wait ends with kCancelled then.
    explicit InputFile(const volatile std::sig_atomic_t *cancel) : cancel_(cancel) {}
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    InputStatus Open(const std::string &path);
    // Up to n bytes into buf; got is 0 at the end.
    InputStatus Read(void *buf, size_t n, size_t &got);
    bool Regular() const { return regular_; }
    // "cannot open 'PATH': why" or "cannot read …" after kFailed.
    const std::string &ErrorText() const { return error_; }
    int Error() const { return errno_; }

  private:
    InputStatus Failed(const char *doing, int error);
    const volatile std::sig_atomic_t *cancel_;
    int fd_ = -1;
    bool regular_ = false;
    std::string path_, error_;
    int errno_ = 0;
};

// A whole file of at most limit bytes (kTooLarge beyond).  regularOnly:
// anything but a regular file is kNotRegular, and never read.
InputStatus ReadWholeFile(const std::string &path, size_t limit, std::string &out, std::string &err,
                          const volatile std::sig_atomic_t *cancel, bool regularOnly = false);

} // namespace q32tex

#endif
