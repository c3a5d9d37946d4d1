// The progress hook's recorder that the tests share.
#ifndef Q32_TEST_RECORDER_H
#define Q32_TEST_RECORDER_H

#include "q32txtur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace q32test {

// Records every call of the progress callback; can answer 0 to the n-th
// report (code 2).
struct Recorder {
    std::vector<std::pair<int32_t, int32_t>> calls;
    int cancelAt = 0; // 0: never

    static int32_t Q32CALL Callback(int32_t code, int32_t value, int32_t zero, uintptr_t host) {
        auto *self = reinterpret_cast<Recorder *>(host);
        EXPECT_EQ(zero, 0);
        self->calls.emplace_back(code, value);
        if (code == Q32_PROGRESS_STEP && self->cancelAt > 0 &&
            int(self->Codes(Q32_PROGRESS_STEP).size()) == self->cancelAt)
            return 0;
        return 1;
    }
    ProgressHook Hook(int32_t start = 0, int32_t end = 100) {
        return ProgressHook{0, Callback, reinterpret_cast<uintptr_t>(this), start, end};
    }
    // The values of the calls with a code.
    std::vector<int32_t> Codes(int32_t code) const {
        std::vector<int32_t> v;
        for (auto &c : calls)
            if (c.first == code)
                v.push_back(c.second);
        return v;
    }
    // The codes of all calls, in order.
    std::vector<int32_t> Sequence() const {
        std::vector<int32_t> v;
        for (auto &c : calls)
            v.push_back(c.first);
        return v;
    }
};

} // namespace q32test

#endif
