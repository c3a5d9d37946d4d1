// Allocation-failure sweep: runs a case with the 1st, 2nd, … allocation of
// its call failing until the call meets no failure, and checks that every
// run leaves no global block and no host image behind.
#ifndef Q32_SWEEP_SUPPORT_H
#define Q32_SWEEP_SUPPORT_H

#include "q32global.h"
#include "q32hostext.h"
#include "support.h"

#include <functional>
#include <set>
#include <string>

namespace q32test {

enum class Pool { Global, Image };

// Handed to a case: Arm() just before the export, Disarm() just after.
class Probe {
  public:
    Probe(Pool pool, long n) : pool_(pool), n_(n) {}
    void Arm() {
        start_ = Count();
        if (pool_ == Pool::Global)
            q32CompatFailAllocation(n_);
        else
            buf32FailAllocation(int32_t(n_));
    }
    // True when the n-th allocation took place, and so failed.
    bool Disarm() {
        q32CompatFailAllocation(0);
        buf32FailAllocation(0);
        failed_ = Count() - start_ >= n_;
        return failed_;
    }
    bool failed() const { return failed_; }
    long n() const { return n_; }

  private:
    long Count() const {
        return pool_ == Pool::Global ? q32CompatAllocationCount() : long(buf32AllocCount());
    }
    Pool pool_;
    long n_;
    long start_ = 0;
    bool failed_ = false;
};

using SweepBody = std::function<void(Probe &)>;

// Allocation points seen failing, over all sweeps of the process.
inline std::set<void *> &FailedSites() {
    static std::set<void *> sites;
    return sites;
}

// Runs body for n = 1, 2, … and returns the number of allocations of the
// call (the n of the first run without failure, minus one).
inline long Sweep(Pool pool, const SweepBody &body, long limit = 100000) {
    for (long n = 1; n <= limit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const long blocks = q32CompatLiveBlocks();
        const int32_t images = buf32LiveCount();
        c32ClearDLLErrInfo();
        Probe probe(pool, n);
        body(probe);
        q32CompatFailAllocation(0);
        buf32FailAllocation(0);
        EXPECT_EQ(q32CompatLiveBlocks(), blocks) << "global blocks left behind";
        EXPECT_EQ(buf32LiveCount(), images) << "host images left behind";
        if (pool == Pool::Global && probe.failed())
            FailedSites().insert(q32CompatFailedCaller());
        if (!probe.failed() || ::testing::Test::HasFailure())
            return n - 1;
    }
    ADD_FAILURE() << "no run without failure within " << limit << " allocations";
    return limit;
}

// The last error handed to the host, or all -1 when there was none.
struct ErrInfo {
    int32_t w[6] = {-1, -1, -1, -1, -1, -1};
    bool set = false;
    static ErrInfo Last() {
        ErrInfo e;
        e.set = c32GetLastDLLErrInfo(e.w) != 0;
        return e;
    }
    int32_t code() const { return set ? w[1] : 0; }
};

} // namespace q32test

#endif
