// q32GetPredefined256ColorTable: any palette number and hue, each output
// given or not, a slot holding 0 or an earlier array, and an allocation that
// fails.  The table must be the one q32Get256ColorTable makes of the keys
// handed out; after a failure the slot holds 0 and the table is untouched.
#include "color/palettes.h"
#include "fuzz_support.h"

using namespace q32fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;

    const int32_t palette = Word(in, -2, 56);
    const int32_t hue = Word(in, -720, 720);
    const uint8_t outputs = in.ConsumeIntegral<uint8_t>();
    const bool withCount = outputs & 1, withSlot = outputs & 2, withTable = outputs & 4;
    const bool oldArray = outputs & 8;
    const uint8_t fill = in.ConsumeIntegral<uint8_t>();

    std::vector<int32_t> count(1, -7);
    std::vector<uint8_t> table(768, fill);
    ColorEntry *slot = nullptr;
    if (oldArray) {
        slot = static_cast<ColorEntry *>(
            GlobalAlloc(GPTR, in.ConsumeIntegralInRange<size_t>(0, 100) * sizeof(ColorEntry)));
        FUZZ_CHECK(slot);
    }
    ColorEntry *const old = slot;
    const long live = q32CompatLiveBlocks();
    Failures failures;
    failures.Take(in, 2);

    failures.Arm();
    const int32_t r = q32GetPredefined256ColorTable(
        palette, hue, withCount ? count.data() : nullptr, withSlot ? &slot : nullptr,
        withTable ? table.data() : nullptr);
    const bool failed = failures.GlobalFired();
    failures.Disarm();
    if (palette < 1 || palette > q32::kPaletteCount) {
        FUZZ_CHECK(r == 0);
        FUZZ_CHECK(count[0] == -7 && slot == old && q32CompatLiveBlocks() == live);
        FUZZ_CHECK(table == std::vector<uint8_t>(768, fill));
        if (slot)
            GlobalFree(slot);
        balance.Check();
        return 0;
    }
    if (failed) {
        FUZZ_CHECK(r == 0);
        FUZZ_CHECK(table == std::vector<uint8_t>(768, fill));
        if (withSlot) { // the earlier array was freed first
            FUZZ_CHECK(slot == nullptr);
        } else if (old) {
            GlobalFree(old);
        }
        int32_t k = 0;
        FUZZ_CHECK(q32GetPredefined256ColorTable(palette, hue, &k, nullptr, nullptr) == 1);
        FUZZ_CHECK(!withCount || count[0] == k);
        balance.Check();
        return 0;
    }
    FUZZ_CHECK(r == 1);
    if (!withSlot && old) { // the array was not the call's to touch
        FUZZ_CHECK(slot == old && GlobalHandle(old) == old);
        GlobalFree(old);
        slot = nullptr;
    }
    // The keys, from this call's slot or from a second call.
    ColorEntry *keys = withSlot ? slot : nullptr;
    int32_t k = 0;
    FUZZ_CHECK(q32GetPredefined256ColorTable(palette, hue, &k, &keys, nullptr) == 1);
    FUZZ_CHECK(k >= 2 && k <= 78);
    FUZZ_CHECK(keys && GlobalSize(keys) >= size_t(k) * sizeof(ColorEntry));
    FUZZ_CHECK(keys[0].level == 0 && keys[k - 1].level == 255);
    for (int32_t i = 0; i < k; ++i)
        FUZZ_CHECK(keys[i].level >= 0 && keys[i].level <= 255 && keys[i].spare == 0);
    if (withCount)
        FUZZ_CHECK(count[0] == k);
    if (withTable) {
        std::vector<uint8_t> expect(768, fill);
        q32Get256ColorTable(k, keys, hue, 0, expect.data());
        FUZZ_CHECK(expect == table);
    }
    GlobalFree(keys);
    balance.Check();
    return 0;
}
