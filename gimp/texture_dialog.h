// The plug-in's dialog: the record's fields from the parameter table, a
// live preview of the drawable, Reset and preset files.
#ifndef Q32GIMP_TEXTURE_DIALOG_H
#define Q32GIMP_TEXTURE_DIALOG_H

#include "library.h"

#include <libgimp/gimp.h>

namespace q32gimp {

// Shows the dialog on the settings; true (settings changed to the user's)
// after OK, false after Cancel or a closed window.
bool RunDialog(gint32 drawable, Settings &s);

} // namespace q32gimp

#endif
