// Sequences of q32TextureDataAlloc / Free / SetColorEntry / Duplicate on a
// few record slots, with host-made records, poked fields, addresses that are
// not records and allocations that fail, and q32TextureOptions.  A shadow of
// every live record is checked after each step.
#include "fuzz_support.h"

using namespace q32fuzz;

namespace {

constexpr int kSlots = 4;
constexpr int32_t kMaxCount = 4096; // keeps the key arrays small

// What a record should hold: its first 14 words and its keys. The key count and array pointer lie
// beyond those words, which is why a key replacement updates the keys here and leaves params
// alone.
struct Shadow {
    int32_t params[14];
    std::vector<ColorEntry> keys;
};

const int32_t *Params(const TextureData *td) {
    return reinterpret_cast<const int32_t *>(td);
}

// Gives 0 both for null and for a pointer with no handle, so a lost block fails the size checks in
// Verify instead of being read.
size_t BlockSize(const void *p) {
    HGLOBAL h = p ? GlobalHandle(p) : nullptr;
    return h ? GlobalSize(h) : 0;
}

struct State {
    TextureData *slot[kSlots] = {};
    Shadow shadow[kSlots];

    // Accepts the slot's present contents as the expected ones. The slot must be filled and its
    // count must be true to its array, since that many keys are read; a count of 0 with a null
    // array gives an empty list.
    void Take(int i) {
        std::memcpy(shadow[i].params, Params(slot[i]), sizeof shadow[i].params);
        const TextureData *td = slot[i];
        shadow[i].keys.assign(td->colors, td->colors + td->colorCount);
    }

    // Looks at every slot, not just the one the step used, so a call that writes into a
    // neighbouring record is caught at that step.
    void Verify() const {
        for (int i = 0; i < kSlots; ++i) {
            const TextureData *td = slot[i];
            if (!td)
                continue;
            // At least, not exactly: host-made records carry up to 64 extra bytes, and their key
            // arrays up to 3 spare entries.
            FUZZ_CHECK(BlockSize(td) >= sizeof(TextureData));
            FUZZ_CHECK(std::memcmp(Params(td), shadow[i].params, sizeof shadow[i].params) == 0);
            FUZZ_CHECK(td->colorCount == int32_t(shadow[i].keys.size()));
            if (td->colorCount > 0) {
                FUZZ_CHECK(BlockSize(td->colors) >= size_t(td->colorCount) * sizeof(ColorEntry));
                FUZZ_CHECK(SameKeys(td->colors, shadow[i].keys.data(), shadow[i].keys.size()));
            }
            // No two records may share a key array, or freeing one would leave the other dangling.
            // Going over j < i meets each pair once, and null arrays are exempt.
            for (int j = 0; j < i; ++j)
                FUZZ_CHECK(!slot[j] || !td->colors || slot[j]->colors != td->colors);
        }
    }

    // Clearing the slot makes Verify skip it; the old shadow stays behind until the slot is next
    // filled. The free must succeed, so a step that falsifies colorCount has to put it back first.
    void Free(int i) {
        if (slot[i]) {
            FUZZ_CHECK(q32TextureDataFree(slot[i]) == 1);
            slot[i] = nullptr;
        }
    }
};

// Negative counts pass through, as makes must refuse them. Large ones are folded into 0 to 4096:
// 4097 becomes 0 and 5000 becomes 903.
int32_t Count(FuzzedDataProvider &in) {
    int32_t count = Word(in, 0, 64);
    return count > kMaxCount ? count % (kMaxCount + 1) : count;
}

// A make, a replace or a copy whose n-th allocation fails: a failed make
// leaves nothing; a failed replace leaves the keys; a copy into a record
// whose new array fails carries the parameters with its own keys.
void OutOfMemory(FuzzedDataProvider &in, State &st, int i) {
    Failures failures;
    // The call may make fewer allocations than this number. Then nothing fires, failed is false
    // and the success checks apply.
    failures.global = in.ConsumeIntegralInRange<long>(1, 3);
    TextureData *td = st.slot[i];
    switch (in.ConsumeIntegral<uint8_t>() % 3) {
    case 0: {
        st.Free(i);
        // Counted after the old record is gone, so a failed make has to come back to exactly this
        // number, with no half-made record left over.
        const long live = q32CompatLiveBlocks();
        const int32_t count = Count(in);
        const int32_t flag = Word(in, 0, 1);
        failures.Arm();
        const int32_t r = q32TextureDataAlloc(&st.slot[i], count, flag);
        const bool failed = failures.GlobalFired();
        failures.Disarm();
        // A negative count without the flag is refused whether or not an allocation failed, so
        // this test comes before the one on failed. With the flag set the count is ignored and 26
        // keys are made.
        if (!flag && count < 0) {
            FUZZ_CHECK(r == 0 && st.slot[i] == nullptr);
            break;
        }
        FUZZ_CHECK(r == (failed ? 0 : 1));
        if (r == 0) {
            FUZZ_CHECK(st.slot[i] == nullptr && q32CompatLiveBlocks() == live);
            break;
        }
        FUZZ_CHECK(st.slot[i]->colorCount == (flag ? 26 : count));
        st.Take(i);
        break;
    }
    case 1: {
        if (!td)
            break;
        const std::vector<ColorEntry> keys = Keys(in, 300);
        const int32_t count = int32_t(keys.size());
        // The pointer is kept as well as the count: after a failure the very same array must still
        // be in place, not an equal copy.
        const ColorEntry *const oldArray = td->colors;
        const int32_t oldCount = td->colorCount;
        failures.Arm();
        const int32_t r = q32TextureSetColorEntry(td, count, keys.empty() ? nullptr : keys.data());
        const bool failed = failures.GlobalFired();
        failures.Disarm();
        FUZZ_CHECK(r == (failed ? 0 : 1));
        if (r == 0) {
            FUZZ_CHECK(td->colors == oldArray && td->colorCount == oldCount);
            break;
        }
        st.shadow[i].keys = keys;
        break;
    }
    default: {
        const int j = in.ConsumeIntegral<uint8_t>() % kSlots;
        if (!td)
            break;
        const bool hadDest = st.slot[j] != nullptr;
        failures.Arm();
        const int32_t r = q32TextureDataDuplicate(td, &st.slot[j]);
        const bool failed = failures.GlobalFired();
        failures.Disarm();
        // Failure is reported when the destination was empty; the slot then stays null. An
        // existing destination gives 1 even if its new array could not be had, because the
        // parameters were still copied.
        FUZZ_CHECK(r == (failed && !hadDest ? 0 : 1));
        if (r == 0) {
            FUZZ_CHECK(st.slot[j] == nullptr);
            break;
        }
        std::memcpy(st.shadow[j].params, st.shadow[i].params, sizeof st.shadow[j].params);
        // The keys came along unless the new array could not be had.
        if (!failed || !hadDest)
            st.shadow[j].keys = st.shadow[i].keys;
        break;
    }
    }
}

} // namespace

// Plays up to 64 steps, stopping early when the input runs out. A step draws an operation and a
// slot, and a break inside a case leaves just the switch, so Verify runs after refused and skipped
// steps too. Balance is set up before the first allocation and checked after the last free.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Balance balance;
    State st;

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        // The modulus must equal the number of cases below; a new case 12 would not be reached
        // without raising it.
        const int op = in.ConsumeIntegral<uint8_t>() % 12;
        const int i = in.ConsumeIntegral<uint8_t>() % kSlots;
        TextureData *td = st.slot[i];
        switch (op) {
        case 0: { // make a record
            st.Free(i);
            const int32_t count = Count(in);
            const int32_t flag = Word(in, 0, 1);
            const int32_t r = q32TextureDataAlloc(&st.slot[i], count, flag);
            if (!flag && count < 0) {
                FUZZ_CHECK(r == 0 && st.slot[i] == nullptr);
                break;
            }
            FUZZ_CHECK(r == 1 && st.slot[i]);
            FUZZ_CHECK(st.slot[i]->colorCount == (flag ? 26 : count));
            FUZZ_CHECK(count != 0 || flag || st.slot[i]->colors == nullptr);
            st.Take(i);
            break;
        }
        case 1: st.Free(i); break;
        case 2: { // replace the keys
            if (!td)
                break;
            std::vector<ColorEntry> keys = Keys(in, 300);
            int32_t count = int32_t(keys.size());
            const ColorEntry *arg = keys.empty() ? nullptr : keys.data();
            const uint8_t how = in.ConsumeIntegral<uint8_t>() % 6;
            // The subtraction spans -1 down to INT32_MIN without overflow: the largest draw,
            // 2147483647, gives -2147483648.
            if (how == 0)
                count = -1 - int32_t(in.ConsumeIntegralInRange<uint32_t>(0, INT32_MAX));
            else if (how == 1 && td->colorCount > 0) { // its own keys, or a part of them
                count = in.ConsumeIntegralInRange<int32_t>(0, td->colorCount);
                // Copied out before the call, because the source is the record's own array, which
                // the call may overwrite or release. The copy is what the shadow takes afterwards.
                keys.assign(td->colors, td->colors + count);
                arg = td->colors;
            } else if (how == 2 && count > 0)
                arg = nullptr;
            const ColorEntry *oldArray = td->colors;
            const int32_t oldCount = td->colorCount;
            const int32_t r = q32TextureSetColorEntry(td, count, arg);
            // On refusal the shadow is left as it was, so Verify proves that the old keys
            // survived.
            if (count < 0 || (count > 0 && !arg)) {
                FUZZ_CHECK(r == 0);
                break;
            }
            FUZZ_CHECK(r == 1 && td->colorCount == count);
            // Replacing keys by the same non-zero number must reuse the array in place, so its
            // address does not change.
            FUZZ_CHECK(count != oldCount || count == 0 || td->colors == oldArray);
            // The range is within bounds: after a successful call count equals keys.size(),
            // whether the keys were drawn or taken from the record itself.
            st.shadow[i].keys.assign(keys.begin(), keys.begin() + count);
            break;
        }
        case 3: { // copy into another slot, empty, existing or the same
            const int j = in.ConsumeIntegral<uint8_t>() % kSlots;
            if (!td)
                break;
            const bool hadDest = st.slot[j] != nullptr;
            FUZZ_CHECK(q32TextureDataDuplicate(td, &st.slot[j]) == 1);
            // A copy into an empty slot must be a new block. With an existing destination j may
            // equal i, and then the two pointers are rightly the same.
            FUZZ_CHECK(st.slot[j] && (hadDest || st.slot[j] != td));
            st.shadow[j] = st.shadow[i];
            break;
        }
        case 4: { // the host writes a parameter field
            if (!td)
                break;
            const int word = in.ConsumeIntegral<uint8_t>() % 14;
            // Words 0 to 13 stop short of the count and the array pointer, so the record stays
            // consistent and Take can read its keys.
            reinterpret_cast<int32_t *>(td)[word] = Word(in, -1000, 1000);
            st.Take(i);
            break;
        }
        case 5: { // addresses that are not records: nothing is freed
            const long live = q32CompatLiveBlocks();
            // Stack memory, with no global block behind it.
            int32_t local[16] = {};
            FUZZ_CHECK(q32TextureDataFree(reinterpret_cast<TextureData *>(local)) == 0);
            FUZZ_CHECK(q32TextureDataFree(nullptr) == 0);
            // A real block, but too short to hold a record.
            void *small = GlobalAlloc(GPTR, in.ConsumeIntegralInRange<size_t>(0, 63));
            FUZZ_CHECK(q32TextureDataFree(static_cast<TextureData *>(small)) == 0);
            GlobalFree(small);
            // Four bytes into a live record: the memory is readable, yet it is not the start of a
            // block.
            if (td)
                FUZZ_CHECK(q32TextureDataFree(reinterpret_cast<TextureData *>(
                               reinterpret_cast<uint8_t *>(td) + 4)) == 0);
            FUZZ_CHECK(q32CompatLiveBlocks() == live);
            break;
        }
        case 6: { // a key count larger than the array: freeing is refused
            if (!td || !td->colors)
                break;
            const int32_t saved = td->colorCount;
            // Room comes from the block size and not from the count, since a host-made array may
            // have spare entries. With room for 8 keys the false count runs from 9 to 1008.
            const size_t room = BlockSize(td->colors) / sizeof(ColorEntry);
            td->colorCount = int32_t(room) + in.ConsumeIntegralInRange<int32_t>(1, 1000);
            const long live = q32CompatLiveBlocks();
            FUZZ_CHECK(q32TextureDataFree(td) == 0);
            FUZZ_CHECK(q32CompatLiveBlocks() == live);
            // Restored before Verify, which compares the count with the shadow, and before any
            // later Free, which must succeed.
            td->colorCount = saved;
            break;
        }
        case 7: { // a record the host made itself, with roomy blocks
            st.Free(i);
            const size_t extra = in.ConsumeIntegralInRange<size_t>(0, 64);
            auto *rec = static_cast<TextureData *>(GlobalAlloc(GPTR, sizeof(TextureData) + extra));
            FUZZ_CHECK(rec);
            for (int w = 0; w < 14; ++w)
                reinterpret_cast<int32_t *>(rec)[w] = Word(in, -1000, 1000);
            const std::vector<ColorEntry> keys = Keys(in, 40);
            rec->colorCount = int32_t(keys.size());
            // GPTR zeroes the block, so with no keys the array pointer is already null and the
            // count 0.
            if (!keys.empty()) {
                const size_t spare = in.ConsumeIntegralInRange<size_t>(0, 3);
                rec->colors = static_cast<ColorEntry *>(
                    GlobalAlloc(GPTR, (keys.size() + spare) * sizeof(ColorEntry)));
                FUZZ_CHECK(rec->colors);
                std::memcpy(rec->colors, keys.data(), keys.size() * sizeof(ColorEntry));
            }
            st.slot[i] = rec;
            st.Take(i);
            break;
        }
        case 8: { // same count, array too small for it: no write past the array
            if (!td || !td->colors)
                break;
            const size_t room = BlockSize(td->colors) / sizeof(ColorEntry);
            const int32_t lie = int32_t(room) + in.ConsumeIntegralInRange<int32_t>(1, 16);
            std::vector<ColorEntry> keys(static_cast<size_t>(lie));
            for (ColorEntry &k : keys)
                k = {Word(in, 0, 255), 1, 2, 3, 4};
            // Setting the false count first makes the call look like a same-count replacement, the
            // one that normally reuses the array. With room for 8 keys and lie at 9, the keys fit
            // only if a new array is made.
            td->colorCount = lie;
            const int32_t r = q32TextureSetColorEntry(td, lie, keys.data());
            FUZZ_CHECK(r == 1 && td->colorCount == lie);
            st.shadow[i].keys = keys;
            break;
        }
        case 9: { // copying from such a record is refused, nothing is made
            const int j = in.ConsumeIntegral<uint8_t>() % kSlots;
            // The same slot is left out, so that the source and the destination are separate
            // records.
            if (!td || !td->colors || j == i)
                break;
            const int32_t saved = td->colorCount;
            // One key more than the block can hold is the smallest count that must be refused. The
            // destination may be empty or filled; Verify then confirms that it did not change.
            td->colorCount = int32_t(BlockSize(td->colors) / sizeof(ColorEntry)) + 1;
            const long live = q32CompatLiveBlocks();
            FUZZ_CHECK(q32TextureDataDuplicate(td, &st.slot[j]) == 0);
            FUZZ_CHECK(q32CompatLiveBlocks() == live);
            td->colorCount = saved;
            break;
        }
        case 10: // out of memory in a make, a replace or a copy
            OutOfMemory(in, st, i);
            break;
        case 11: { // the options: 2, 3, 2 into the words given
            // -1 marks a word not written. With given at 5 the result must be 2, -1, 2.
            int32_t words[3] = {-1, -1, -1};
            const uint8_t given = in.ConsumeIntegral<uint8_t>();
            FUZZ_CHECK(q32TextureOptions(given & 1 ? &words[0] : nullptr,
                                         given & 2 ? &words[1] : nullptr,
                                         given & 4 ? &words[2] : nullptr) == 1);
            FUZZ_CHECK(words[0] == (given & 1 ? 2 : -1) && words[1] == (given & 2 ? 3 : -1) &&
                       words[2] == (given & 4 ? 2 : -1));
            break;
        }
        }
        st.Verify();
    }
    for (int i = 0; i < kSlots; ++i)
        st.Free(i);
    balance.Check();
    return 0;
}
