// Failures handed to the host's error service:
// c32SetDLLErrInfo(0, code, 0, kErrLibrary, site.a, site.b), code one of
// Q32_ERR_*.  The constant words tell the host where the failure arose.
#ifndef Q32_ERRORS_H
#define Q32_ERRORS_H

#include "q32host.h"

#include <cstdint>

namespace q32 {

constexpr int32_t kErrLibrary = 800; // this library

struct ErrorSite {
    int32_t a, b;
};
constexpr ErrorSite kErrDestination{100, 115}; // the entry point's own destination
constexpr ErrorSite kErrGenerator{9, 1};       // inside the generator

inline void ReportError(int32_t code, ErrorSite site) {
    c32SetDLLErrInfo(0, code, 0, kErrLibrary, site.a, site.b);
}

} // namespace q32

#endif
