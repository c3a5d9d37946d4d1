// q32tex: renders the library's textures, recolours index images and draws
// contact sheets of palettes and textures, through the library's exports.
#include "commands.h"
#include "options.h"

#include <cstdio>
#include <cstring>
#include <signal.h>

namespace q32tex {

volatile std::sig_atomic_t g_cancel = 0;

void checkCancel() {
    if (g_cancel)
        throw ToolError(kExitCancelled, "cancelled; no file written");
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
    "  palettes   draw the sheet of all predefined palettes\n"
    "  gallery    draw a contact sheet of noise types, patterns and presets\n"
    "\n"
    "'q32tex COMMAND --help' describes a command.\n"
    "exit codes: 0 done, 1 failure (file or library), 2 bad usage, 130 cancelled\n";

void onInterrupt(int) { q32tex::g_cancel = 1; }

void installInterrupt() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // A second Ctrl-C ends the process the usual way.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
}

int run(const std::string &command, const q32tex::Args &args) {
    using namespace q32tex;
    if (command == "--help" || command == "-h" || command == "help") {
        // "q32tex help COMMAND" is "q32tex COMMAND --help".
        if (command == "help" && !args.empty())
            return run(args[0], {"--help"});
        std::fputs(kMainHelp, stdout);
        return kExitOk;
    }
    if (command == "render")
        return renderCommand(args);
    if (command == "recolour" || command == "recolor")
        return recolourCommand(args);
    if (command == "palettes")
        return palettesCommand(args);
    if (command == "gallery")
        return galleryCommand(args);
    usageError("unknown command '" + command + "' (see q32tex --help)");
}

} // namespace

int main(int argc, char **argv) {
    using namespace q32tex;
    installInterrupt();
    if (argc < 2) {
        std::fputs(kMainHelp, stderr);
        return kExitUsage;
    }
    try {
        return run(argv[1], Args(argv + 2, argv + argc));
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
