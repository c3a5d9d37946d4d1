// The commands of q32tex; each takes the arguments after its name and
// returns the exit code, or throws ToolError.
#ifndef Q32TEX_COMMANDS_H
#define Q32TEX_COMMANDS_H

#include <csignal>
#include <string>
#include <vector>

namespace q32tex {

using Args = std::vector<std::string>;

// Set by the SIGINT handler; renders and writes stop when it is set.
extern volatile std::sig_atomic_t g_cancel;
// Throws the cancel error when g_cancel is set.
void checkCancel();

int renderCommand(const Args &args);
int recolourCommand(const Args &args);
int palettesCommand(const Args &args);
int galleryCommand(const Args &args);

extern const char *const kRenderHelp;
extern const char *const kRecolourHelp;
extern const char *const kPalettesHelp;
extern const char *const kGalleryHelp;
std::string renderHelp();

} // namespace q32tex

#endif
