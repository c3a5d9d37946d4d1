// PNG files of the tool: 8-bit grey and 8-bit RGB, read and written with
// libpng.  Errors come back as text, never as a crash or a longjmp into C++.
#ifndef Q32TEX_PNG_IO_H
#define Q32TEX_PNG_IO_H

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace q32tex {

struct Pixmap {
    int width = 0, height = 0;
    int channels = 0; // 1 grey, 3 RGB
    std::vector<uint8_t> pixels; // rows packed, top row first
};

// Largest width or height read or written; larger files are refused.
constexpr int kMaxPngSide = 65535;

// Reads grey (1, 2, 4 or 8 bits, lower depths scaled to 0 … 255) or 8-bit
// RGB; anything else (16 bits, alpha, palette) is refused.  False with a
// message in err on failure.
bool readPng(const std::string &path, Pixmap &out, std::string &err);

// Writes packed rows to an open file.  cancel, when given, is checked after
// each row: a set flag stops the write (result false, err "cancelled").
bool writePng(std::FILE *file, const Pixmap &image, std::string &err,
              const volatile std::sig_atomic_t *cancel = nullptr);

} // namespace q32tex

#endif
