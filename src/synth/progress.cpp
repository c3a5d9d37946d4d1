/*
 * Scales the bytes finished so far onto a hook's start-to-end range and calls its callback when
 * the whole value rises. ProgressBegin keeps a pointer to the hook, not a copy, so the hook must
 * outlive the ProgressRow calls that follow.
 */
#include "synth/progress.h"

#include "synth/saturate.h"

namespace q32 {

namespace {

int32_t Q32CALL BuiltinCallback(int32_t, int32_t, int32_t, uintptr_t) {
    return 1;
}

const ProgressHook kBuiltinHook = {0, BuiltinCallback, 0, 0, 0};

} // namespace

const ProgressHook &BuiltinHook() {
    return kBuiltinHook;
}

int32_t ProgressPercent(int64_t total, double range, int64_t divisor, int32_t start) {
    if (divisor <= 0)
        return start;
    // With start 10, range 50 and divisor 3000, a total of 750 gives 22.5, which truncates to 22.
    const double v = double(total) * range / double(divisor) + double(start);
    return v == v ? TruncSaturated(v) : start;
}

void ProgressBegin(Progress &p, const ProgressHook &hook, int64_t divisor) {
    p.hook = &hook;
    p.total = 0;
    p.divisor = divisor;
    // The difference wraps like the 32-bit subtraction it is.
    p.range = double(float(int32_t(uint32_t(hook.end) - uint32_t(hook.start))));
    p.last = hook.start;
    if (hook.callback)
        hook.callback(Q32_PROGRESS_BEGIN, hook.start, 0, hook.hostWord);
}

bool ProgressRow(Progress &p, int64_t rowBytes) {
    const ProgressHook &hook = *p.hook;
    if (!hook.callback)
        return true;
    p.total += rowBytes;
    const int32_t percent = ProgressPercent(p.total, p.range, p.divisor, hook.start);
    // Rows that leave the value at or below last make no call, so a range of 0 gives no chance to
    // cancel.
    if (percent > p.last) {
        p.last = percent;
        if (hook.callback(Q32_PROGRESS_STEP, percent, 0, hook.hostWord) == 0)
            return false;
    }
    return true;
}

void ProgressEnd(const ProgressHook &hook) {
    if (hook.callback)
        hook.callback(Q32_PROGRESS_END, hook.end, 0, hook.hostWord);
}

} // namespace q32
