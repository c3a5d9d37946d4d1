// The value syntax of q32tex's options, --keys and --size: any text is read
// or refused with a message, and what is read formats back to the same.
#include "fuzz_support.h"
#include "q32preset.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte's low bit chooses force, and the same remaining text is then tried both as
    // keys and as a size.
    const bool force = data[0] & 1;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string message;
    std::vector<ColorEntry> keys;
    if (q32preset::ParseKeys(text, force, "--keys", keys, message)) {
        FUZZ_CHECK(!keys.empty());
        std::string again;
        // Joins the formatted keys with a slash between them and none in front, the form ParseKeys
        // has to accept again. Without force, each level must lie in 0 to 255.
        for (const ColorEntry &k : keys) {
            FUZZ_CHECK(force || (k.level >= 0 && k.level <= 255));
            again += (again.empty() ? "" : "/") + q32preset::FormatKey(k);
        }
        std::vector<ColorEntry> back;
        // Uses the same force as the first read, so levels let through by it are let through
        // again.
        FUZZ_CHECK(q32preset::ParseKeys(again, force, "--keys", back, message));
        FUZZ_CHECK(back.size() == keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            FUZZ_CHECK(q32preset::FormatKey(back[i]) == q32preset::FormatKey(keys[i]));
    } else {
        FUZZ_CHECK(!message.empty());
    }
    int32_t w = 0, h = 0;
    if (q32preset::ParseSize(text, w, h, message)) {
        FUZZ_CHECK(w >= 1 && h >= 1 && w <= q32preset::kMaxSide && h <= q32preset::kMaxSide);
        int32_t w2 = 0, h2 = 0;
        // Rebuilds the size in plain form, such as 640x480, whatever spelling the input used.
        FUZZ_CHECK(
            q32preset::ParseSize(std::to_string(w) + "x" + std::to_string(h), w2, h2, message));
        FUZZ_CHECK(w2 == w && h2 == h);
    } else {
        FUZZ_CHECK(!message.empty());
    }
    return 0;
}
