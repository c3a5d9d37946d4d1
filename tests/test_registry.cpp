// The stand-ins' registry of live objects: handles that name nothing are
// answered, spent handles are refused rather than reused, and what an entry
// owns is released outside the registry's lock.
#include "q32registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

// Fault: disp32ShowInit counted its handles up without a guard, so once the
// counter wrapped (2^32 displays on the 32-bit build) it handed out 0 and
// then handles of displays still alive.  A handle type of 8 bits shows the
// same counter run out.
TEST(Registry, SpentHandlesAreRefusedNotReused) {
    q32reg::Registry<uint8_t, std::unique_ptr<int>> r;
    std::set<uint8_t> given;
    for (int i = 1; i <= 255; ++i) {
        const uint8_t h = r.Add(std::make_unique<int>(i));
        ASSERT_NE(h, 0) << i;
        EXPECT_TRUE(given.insert(h).second) << "handle " << int(h) << " given twice";
    }
    EXPECT_EQ(r.Count(), 255u);
    ASSERT_TRUE(r.Remove(1));
    auto refused = std::make_unique<int>(256);
    EXPECT_EQ(r.Add(std::move(refused)), 0);
    ASSERT_TRUE(refused) << "a refused value stays with the caller";
    EXPECT_EQ(*refused, 256);
    EXPECT_EQ(r.Count(), 254u);
    for (const uint8_t h : {uint8_t(2), uint8_t(255)}) {
        int held = 0;
        EXPECT_TRUE(r.With(h, [&](std::unique_ptr<int> &v) { held = *v; }));
        EXPECT_EQ(held, h);
    }
}

TEST(Registry, HandlesThatNameNothingAreAnswered) {
    q32reg::Registry<uint32_t, int> r;
    const uint32_t h = r.Add(7);
    ASSERT_EQ(h, 1u);
    ASSERT_TRUE(r.Remove(h));
    for (const uint32_t unknown : {0u, h, 2u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(r.Find(unknown)) << unknown;
        EXPECT_FALSE(r.With(unknown, [](int &) { ADD_FAILURE() << "called"; })) << unknown;
        EXPECT_FALSE(r.Remove(unknown)) << unknown;
    }
    // Chosen handles: one that is taken is refused and leaves the first value.
    q32reg::Registry<uintptr_t, size_t> blocks;
    EXPECT_TRUE(blocks.Insert(40, 4));
    EXPECT_FALSE(blocks.Insert(40, 5));
    EXPECT_EQ(blocks.Find(40).value_or(0), 4u);
}

// What an entry owns may call back into the stand-ins when it is released
// (the last reference to an image's pixels, a block returned to a cache):
// Remove hands the value over, so it is released after the lock.
struct Probe;
using ProbeRegistry = q32reg::Registry<uint32_t, std::shared_ptr<Probe>>;

struct Probe {
    ProbeRegistry *r;
    bool *lockFree;
    Probe(ProbeRegistry *registry, bool *answered) : r(registry), lockFree(answered) {}
    ~Probe() {
        // Another thread asks the registry: it answers unless the lock is held.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> done = answered->get_future();
        std::thread([reg = r, answered] {
            reg->Count();
            answered->set_value();
        }).detach();
        *lockFree = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
};

TEST(Registry, RemovedValuesAreReleasedOutsideTheLock) {
    static auto *r = new ProbeRegistry; // outlives a thread left waiting for its lock
    bool lockFree = false;
    const uint32_t h = r->Add(std::make_shared<Probe>(r, &lockFree));
    ASSERT_NE(h, 0u);
    r->Remove(h);
    EXPECT_TRUE(lockFree);
}

TEST(Registry, TheFailureHookFiresOnceAtTheNthAllocation) {
    q32reg::Registry<uint32_t, int> r;
    int here = 0;
    EXPECT_FALSE(r.FailsNow());
    r.FailAllocation(2);
    EXPECT_FALSE(r.FailsNow());
    EXPECT_TRUE(r.FailsNow(&here));
    EXPECT_FALSE(r.FailsNow());
    EXPECT_EQ(r.Allocations(), 4);
    EXPECT_EQ(r.FailedCaller(), &here);
    r.FailAllocation(1);
    r.FailAllocation(0);
    EXPECT_FALSE(r.FailsNow());
}

} // namespace
