/*
 * Turns the results of the option parser, the PNG reader and the output set into plain values or
 * process exits, so that a command using these helpers needs little error handling of its own.
 * Inputs and outputs are first declared on one Outputs object, the image is then written to its
 * slot, and the commit comes last.
 */
#include "cmd_common.h"

#include "pipeline.h"
#include "signals.h"

namespace q32tex {

void OutputFailed(const Outputs &outputs, const std::string &err) {
    // A cancel can itself make an output call fail, so the signal is tested before the fault: an
    // interrupted run exits as cancelled, not as a usage or file error.
    if (g_signal)
        CancelledError();
    if (outputs.Fault() == OutputFault::kUsage)
        UsageError(err);
    Failure(err);
}

void ReadInput(const std::string &path, PngPurpose purpose, Pixmap &out, bool keep16,
               const std::function<std::string(uint32_t, uint32_t)> &refuse) {
    PngReadOptions options;
    options.purpose = purpose;
    options.refuse = refuse;
    options.maxPixels = MachinePixels();
    options.cancel = &g_signal;
    options.keep16 = keep16;
    std::string err;
    // The cases need no break: the error functions do not return, which OutputFailed, itself
    // noreturn, relies on as well.
    switch (ReadPng(path, out, err, options)) {
    case PngStatus::kOk: return;
    case PngStatus::kCancelled: CancelledError();
    case PngStatus::kReadFailed: Failure(err);
    case PngStatus::kBadContent: UsageError(err);
    }
}

int32_t CompressionOf(const std::vector<ParsedArg> &parsed) {
    int32_t level = kDefaultCompression;
    // A repeated option overrides the earlier one: the last value stays.
    for (const ParsedArg &a : parsed)
        if (a.name == "compression")
            level = ParseRanged(a.value, 0, 9, false, "--compression");
    return level;
}

int ThreadsOf(const std::vector<ParsedArg> &parsed) {
    int threads = DefaultThreads();
    for (const ParsedArg &a : parsed)
        if (a.name == "threads")
            threads = ParseRanged(a.value, 1, 1024, false, "--threads");
    return threads;
}

void Declare(Outputs &outputs, int &slot, const std::string &path, bool binary) {
    std::string err;
    if (!path.empty() && (slot = outputs.Declare(path, binary, err)) < 0)
        OutputFailed(outputs, err);
}

void DeclareImage(Outputs &outputs, ImageOutput &out, const std::string &path) {
    std::string err;
    // The format is settled first, so a name with a wrong extension exits before the output is
    // declared.
    if (!path.empty() && !FormatOfPath(path, out.format, err))
        UsageError(err);
    Declare(outputs, out.slot, path, true);
}

void DeclareInput(Outputs &outputs, const std::string &path, const std::string &what) {
    std::string err;
    if (!path.empty() && !outputs.DeclareInput(path, what, err))
        OutputFailed(outputs, err);
}

int WriteTheOutput(Outputs &outputs, const ImageOutput &out, const ImageView &image,
                   const PngWriteOptions &png) {
    std::string err;
    if (!WriteImage(outputs, out, image, png, err))
        OutputFailed(outputs, err);
    CheckCancel();
    if (!outputs.Commit(err))
        OutputFailed(outputs, err);
    return kExitOk;
}

} // namespace q32tex
