// File names in messages: quoted, with control characters and bytes above
// 126 escaped as q32preset::Echo escapes echoed text, and never cut, so that
// no escape sequence or bell of a hostile name reaches the terminal.
#ifndef Q32TEX_QUOTED_H
#define Q32TEX_QUOTED_H

#include "q32preset.h"

#include <string>

namespace q32tex {

inline std::string Escaped(const std::string &name) {
    std::string out;
    for (char c : name)
        out += q32preset::Echo(std::string(1, c));
    return out;
}

inline std::string Quoted(const std::string &name) {
    return "'" + Escaped(name) + "'";
}

} // namespace q32tex

#endif
