// q32tex's preset reader: any text is read or refused with a message, and
// what it reads is written back as a preset that reads the same.
#include "fuzz_support.h"
#include "q32preset.h"

#include <string>

namespace {

// Compares the fourteen parameter words as raw bytes and the keys by level and colour. The spare
// byte of a key is left out, so a difference there does not count.
bool Same(const q32preset::Preset &a, const q32preset::Preset &b) {
    if (std::memcmp(&a.fields, &b.fields, 14 * sizeof(int32_t)) != 0 || a.seed != b.seed ||
        a.width != b.width || a.height != b.height || a.keys.size() != b.keys.size())
        return false;
    for (size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].level != b.keys[i].level || a.keys[i].r != b.keys[i].r ||
            a.keys[i].g != b.keys[i].g || a.keys[i].b != b.keys[i].b)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // Bit 0 of the first byte chooses force; the text starts at the second byte.
    const bool force = data[0] & 1;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    q32preset::Preset preset = q32preset::DefaultPreset();
    std::string message;
    const q32preset::Status status = q32preset::ParsePreset(text, "fuzz", force, preset, message);
    if (status != q32preset::Status::Ok) {
        FUZZ_CHECK(!message.empty());
        // Bounds the message however long the refused text is, and the loop below admits just
        // printable ASCII, codes 32 to 126.
        FUZZ_CHECK(message.size() < 2 * q32preset::kEchoLimit + 200);
        for (char c : message)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127);
        return 0;
    }
    const std::string written = q32preset::PresetText(preset, "fuzz");
    q32preset::Preset back = q32preset::DefaultPreset();
    // Reads back with force on, since a preset first accepted under force may hold values that a
    // plain read refuses.
    FUZZ_CHECK(q32preset::ParsePreset(written, "written", true, back, message) ==
               q32preset::Status::Ok);
    FUZZ_CHECK(Same(preset, back));
    // The second writing must match byte for byte, which also covers what Same leaves out but the
    // text shows.
    FUZZ_CHECK(q32preset::PresetText(back, "fuzz") == written);
    return 0;
}
