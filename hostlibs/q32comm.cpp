// Error service stand-in: keeps the last error of each thread for the host.
#include "q32hostext.h"

#include <cstring>

namespace {
thread_local bool t_set = false;
thread_local int32_t t_words[6];
} // namespace

extern "C" {

int32_t Q32CALL c32SetDLLErrInfo(int32_t a, int32_t code, int32_t b, int32_t c, int32_t d,
                                 int32_t e) {
    const int32_t words[6] = {a, code, b, c, d, e};
    std::memcpy(t_words, words, sizeof words);
    t_set = true;
    return 1;
}

int32_t Q32CALL c32GetLastDLLErrInfo(int32_t words[6]) {
    if (!t_set)
        return 0;
    if (words)
        std::memcpy(words, t_words, sizeof t_words);
    return 1;
}

void Q32CALL c32ClearDLLErrInfo(void) {
    t_set = false;
}

} // extern "C"
