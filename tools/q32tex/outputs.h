// Output files that appear whole or not at all: each is written to a
// temporary name in its own directory and renamed into place only when every
// output of the command has been written.  Whatever is not committed is
// removed again, also when the command fails or is cancelled.
#ifndef Q32TEX_OUTPUTS_H
#define Q32TEX_OUTPUTS_H

#include "png_io.h"

#include <csignal>
#include <string>
#include <vector>

namespace q32tex {

class Outputs {
  public:
    Outputs() = default;
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;
    ~Outputs() { discard(); }

    // Each returns false with a message in err; nothing is left behind then.
    bool addPng(const std::string &path, const Pixmap &image, std::string &err,
                const volatile std::sig_atomic_t *cancel = nullptr);
    bool addBytes(const std::string &path, const void *data, size_t size, std::string &err);
    bool addText(const std::string &path, const std::string &text, std::string &err) {
        return addBytes(path, text.data(), text.size(), err);
    }

    // Renames every temporary file to its final name.
    bool commit(std::string &err);
    void discard();

  private:
    struct Pending {
        std::string temp, final;
    };
    // Creates the temporary file next to path; returns its descriptor or -1.
    int createTemp(const std::string &path, std::string &temp, std::string &err);
    std::vector<Pending> pending_;
};

// Reads a whole file; false with a message on failure.  Files above limit
// bytes are refused.
bool readFileBytes(const std::string &path, std::string &out, std::string &err,
                   size_t limit = size_t(1) << 24);

} // namespace q32tex

#endif
