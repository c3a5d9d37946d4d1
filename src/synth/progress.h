// Progress reports through the caller's hook: begin (code 1), a report after
// each row when the whole percent has grown (code 2, may cancel), end (code 4).
#ifndef Q32_PROGRESS_H
#define Q32_PROGRESS_H

#include "q32txtur.h"

namespace q32 {

// The hook used when a request carries none: a callback that returns 1,
// start and end 0, so it never reports progress and never cancels.
const ProgressHook &BuiltinHook();

// Row counter of one render.  The total and the divisor are 64-bit, so that
// images whose byte count (times four on the emboss path) exceeds 32 bits
// still report a rising percent.
struct Progress {
    const ProgressHook *hook;
    int64_t total;   // bytes of the rows done so far
    int64_t divisor; // D: bytes at which the end value is reached
    double range;    // end − start, 32-bit, held as a float
    int32_t last;    // last value reported (start at first)
};

// Sets up the counter and, when the hook has a callback, sends code 1.
void ProgressBegin(Progress &p, const ProgressHook &hook, int64_t divisor);

// Counts a finished row of rowBytes.  Returns false when the callback
// answered a report with 0 (the render must stop).
bool ProgressRow(Progress &p, int64_t rowBytes);

// Sends code 4 with the end value when the hook has a callback.
void ProgressEnd(const ProgressHook &hook);

// The percent after total of divisor bytes: trunc(total · range / D + start),
// saturated to 32 bits; start when D is not positive or the value is not a
// number.
int32_t ProgressPercent(int64_t total, double range, int64_t divisor, int32_t start);

} // namespace q32

#endif
