// What the commands that write images share: reading a PNG input, declaring
// outputs (image outputs by the extension of their name), writing one image
// output and committing, and the exits of a failed output.
#ifndef Q32TEX_CMD_COMMON_H
#define Q32TEX_CMD_COMMON_H

#include "commands.h"
#include "formats.h"
#include "outputs.h"

#include <functional>
#include <string>
#include <vector>

namespace q32tex {

// Exit 2 for usage and content, 1 for files; a cancel by its signal.
[[noreturn]] void OutputFailed(const Outputs &outputs, const std::string &err);

// Reads a PNG input; exit 2 for content, 1 for files, a cancel by its signal.
// refuse: see PngReadOptions.
void ReadInput(const std::string &path, PngPurpose purpose, Pixmap &out, bool keep16 = false,
               const std::function<std::string(uint32_t, uint32_t)> &refuse = nullptr);

// --compression N, default kDefaultCompression.
int32_t CompressionOf(const std::vector<ParsedArg> &parsed);
// --threads N (1 … 1024), default the machine's processors.
int ThreadsOf(const std::vector<ParsedArg> &parsed);

// Declares an output (nothing when path is empty).
void Declare(Outputs &outputs, int &slot, const std::string &path, bool binary);
// Declares an image output, its format from its name (exit 2 for another
// extension, before anything is written).
void DeclareImage(Outputs &outputs, ImageOutput &out, const std::string &path);
void DeclareInput(Outputs &outputs, const std::string &path, const std::string &what);

// A command of one image output: writes it and commits.
int WriteTheOutput(Outputs &outputs, const ImageOutput &out, const ImageView &image,
                   const PngWriteOptions &png);

} // namespace q32tex

#endif
