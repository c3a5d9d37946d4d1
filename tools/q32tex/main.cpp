// q32tex: renders the library's textures, recolours index images, tells what
// a record tiles (and shows it tiled) and draws contact sheets, through the
// library's exports.
#include "commands.h"
#include "signals.h"

#include "q32txtur.h"

#include <cstdio>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace q32tex {

void CancelledError(const std::string &detail) {
    // Falls back to SIGINT when no signal was recorded, so the exit code is still that of a
    // cancelled run (130).
    const int signal = g_signal ? int(g_signal) : SIGINT;
    throw ToolError(kExitSignal + signal,
                    "cancelled" + (detail.empty() ? "" : " " + detail) + "; no file written");
}

// For long work to call between steps: the exception unwinds the stack, so destructors clean up,
// which a signal handler could not do.
void CheckCancel() {
    if (g_signal)
        CancelledError();
}

// Counts 8 bytes of physical memory to a pixel: a machine with 8 GiB gives 2^33 / 8 = 2^30 pixels.
// When sysconf cannot tell, kHostImageBytes stands in.
uint64_t MachinePixels() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return kHostImageBytes;
    return uint64_t(pages) * uint64_t(size) / 8;
}

} // namespace q32tex

namespace {

const char kMainHelp[] =
    "usage: q32tex COMMAND [OPTIONS]\n"
    "\n"
    "Renders procedural textures through the q32txtur library.\n"
    "\n"
    "commands:\n"
    "  render     render one texture to PNG (options for every record field)\n"
    "  recolour   recolour an index image with a palette or a colour table\n"
    "  info       the tile of a record, whether it tiles, its octaves and colours\n"
    "  tile       an image repeated 2 x 2 (or N x M), to see whether it tiles\n"
    "  palettes   draw the sheet of all predefined palettes\n"
    "  gallery    draw a contact sheet of noise types, patterns and presets\n"
    "\n"
    "'q32tex COMMAND --help' describes a command; 'q32tex --version' prints the\n"
    "version.\n"
    "\n"
    "exit codes:\n"
    "  0        done\n"
    "  1        a file could not be read or written, or the library failed\n"
    "  2        bad usage: an option or value, or a preset, mask or index image\n"
    "           of the wrong content\n"
    "  128 + N  ended by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT);\n"
    "           no file written\n";

// A command's help, or the command.
int Dispatch(int (*command)(const q32tex::Args &), const std::string &help,
             const q32tex::Args &args) {
    // ParseArgs throws HelpWanted from inside the command; it is caught here because this is where
    // the command's own help text is at hand. Every other exception passes on to main.
    try {
        return command(args);
    } catch (const q32tex::HelpWanted &) {
        std::fputs(help.c_str(), stdout);
        return q32tex::kExitOk;
    }
}

int Run(const std::string &command, const q32tex::Args &args) {
    using namespace q32tex;
    if (command == "--help" || command == "-h" || command == "help") {
        // "q32tex help COMMAND" is "q32tex COMMAND --help".
        if (command == "help" && !args.empty())
            return Run(args[0], {"--help"});
        std::fputs(kMainHelp, stdout);
        return kExitOk;
    }
    if (command == "--version" || command == "-V") {
        std::printf("q32tex %s\n", Q32TXTUR_VERSION_STRING);
        return kExitOk;
    }
    if (command == "render")
        return Dispatch(RenderCommand, RenderHelp(), args);
    if (command == "recolour" || command == "recolor")
        return Dispatch(RecolourCommand, kRecolourHelp, args);
    if (command == "info")
        return Dispatch(InfoCommand, kInfoHelp, args);
    if (command == "tile")
        return Dispatch(TileCommand, kTileHelp, args);
    if (command == "palettes")
        return Dispatch(PalettesCommand, kPalettesHelp, args);
    if (command == "gallery")
        return Dispatch(GalleryCommand, kGalleryHelp, args);
    // UsageError throws, so no path runs off the end without a return value.
    UsageError("unknown command '" + q32preset::Echo(command) + "' (see q32tex --help)");
}

} // namespace

int main(int argc, char **argv) {
    using namespace q32tex;
    // Comes before any command runs, so that a signal during the work is recorded in g_signal and
    // ends it through CancelledError.
    InstallSignalHandlers();
    // A closed pipe is an error of the write, not the end of the process
    // (which would leave temporary files behind).
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        // Without a command the help is an error message: it goes to stderr with the usage code,
        // while help that was asked for goes to stdout with kExitOk.
        std::fputs(kMainHelp, stderr);
        return kExitUsage;
    }
    try {
        return Run(argv[1], Args(argv + 2, argv + argc));
    } catch (const ToolError &e) {
        std::fprintf(stderr, "q32tex: %s\n", e.what());
        return e.code;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "q32tex: out of memory\n");
        return kExitFailure;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "q32tex: %s\n", e.what());
        return kExitFailure;
    }
}
