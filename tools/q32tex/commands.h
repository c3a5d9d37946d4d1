// The commands of q32tex; each takes the arguments after its name and
// returns the exit code, or throws ToolError; ParseArgs throws HelpWanted
// when --help or -h is given as an option, and main prints the command's
// help instead.
#ifndef Q32TEX_COMMANDS_H
#define Q32TEX_COMMANDS_H

#include "library.h"
#include "options.h"

#include <string>
#include <vector>

namespace q32tex {

using Args = std::vector<std::string>;

// The cancel of a signal: exit 128 + its number, "cancelled <detail>; no
// file written".
[[noreturn]] void CancelledError(const std::string &detail = "");
// Throws the cancel error once a signal has come.
void CheckCancel();
// Pixels of the largest mask or index image a render of this machine's
// memory holds (about 8 bytes a pixel: the texture, the library's working
// image, the mask and their copies).
uint64_t MachinePixels();

int RenderCommand(const Args &args);
int RecolourCommand(const Args &args);
int InfoCommand(const Args &args);
int TileCommand(const Args &args);
int PalettesCommand(const Args &args);
int GalleryCommand(const Args &args);

std::string RenderHelp();
extern const char *const kRecolourHelp;
extern const char *const kInfoHelp;
extern const char *const kTileHelp;
extern const char *const kPalettesHelp;
extern const char *const kGalleryHelp;

} // namespace q32tex

#endif
