// q32Get256ColorTable: any count, keys, hue and rotation, keys in the
// caller's memory or in a global block (also one smaller than the count), and
// the private copy's allocation failing.  Checks that the keys stay
// untouched, that only entries of rising key pairs change, the grey ramp of
// hue 360, that keys of a block too small or a failed copy write nothing, and
// that the same call gives the same table.
#include "fuzz_support.h"

#include <algorithm>

using namespace q32fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;

    std::vector<ColorEntry> keys = Keys(in, 300);
    const std::vector<ColorEntry> original = keys;
    int32_t count = int32_t(keys.size());
    const ColorEntry *keyArg = keys.empty() ? nullptr : keys.data();
    switch (in.ConsumeIntegral<uint8_t>() % 8) {
    case 0: count = -int32_t(in.ConsumeIntegralInRange<uint32_t>(0, 0x7FFFFFFF)) - 1; break;
    case 1: keyArg = nullptr; break; // a count without keys
    case 2: count = int32_t(in.ConsumeIntegralInRange<size_t>(0, keys.size())); break;
    default: break;
    }
    // Keys in a global block, sometimes one smaller than the count.
    ColorEntry *block = nullptr;
    size_t blockKeys = 0;
    if (keyArg && count > 0 && in.ConsumeIntegral<uint8_t>() % 3 == 0) {
        blockKeys = in.ConsumeIntegralInRange<size_t>(0, size_t(count));
        if (in.ConsumeBool())
            blockKeys = size_t(count);
        block = static_cast<ColorEntry *>(GlobalAlloc(GPTR, blockKeys * sizeof(ColorEntry)));
        FUZZ_CHECK(block);
        if (blockKeys)
            std::memcpy(block, keys.data(), blockKeys * sizeof(ColorEntry));
        keyArg = block;
    }
    const bool shortBlock = block && blockKeys < size_t(count);
    Failures failures;
    failures.Take(in, 2);
    const int32_t hue = Word(in, -720, 720);
    const int32_t span = 2 * int32_t(keys.size()) + 3;
    const int32_t rotation = Word(in, -span, span);
    const bool withTable = in.ConsumeIntegral<uint8_t>() != 0;

    std::vector<uint8_t> before(768);
    for (uint8_t &b : before)
        b = in.ConsumeIntegral<uint8_t>();
    // The table on the heap, exactly 768 bytes, so that a stray write is seen.
    std::vector<uint8_t> table = before;

    failures.Arm();
    FUZZ_CHECK(
        q32Get256ColorTable(count, keyArg, hue, rotation, withTable ? table.data() : nullptr) == 0);
    const bool failed = failures.GlobalFired();
    failures.Disarm();
    FUZZ_CHECK(SameKeys(keys.data(), original.data(), keys.size()));
    if (block) {
        FUZZ_CHECK(SameKeys(block, original.data(), blockKeys));
        GlobalFree(block);
    }
    balance.Check();
    if (!withTable)
        return 0;

    if (hue == 360) {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 3; ++ch)
                FUZZ_CHECK(table[3 * i + ch] == i);
        return 0;
    }
    if (shortBlock || failed) { // not read past the block; no copy to work on
        FUZZ_CHECK(table == before);
        return 0;
    }
    std::vector<bool> covered(256, false);
    if (count > 0 && keyArg)
        for (int32_t k = 0; k + 1 < count; ++k) {
            const int64_t c = keys[k].level, e = keys[k + 1].level;
            for (int64_t i = std::max<int64_t>(c, 0); c < e && i <= std::min<int64_t>(e, 255); ++i)
                covered[size_t(i)] = true;
        }
    for (int i = 0; i < 256; ++i)
        if (!covered[i])
            for (int ch = 0; ch < 3; ++ch)
                FUZZ_CHECK(table[3 * i + ch] == before[3 * i + ch]);

    std::vector<uint8_t> again = before;
    q32Get256ColorTable(count, keyArg ? keys.data() : nullptr, hue, rotation, again.data());
    FUZZ_CHECK(again == table);
    balance.Check();
    return 0;
}
