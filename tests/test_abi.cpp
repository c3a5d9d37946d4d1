// Loads the shipped library by file name and calls its exports by their
// plain names through pointers of the declared types, as a host does; the
// render request is passed by value as a host passes it.
#include "q32global.h"
#include "q32hostext.h"
#include "q32txtur.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
using Module = HMODULE;
static Module Open(const char *file) {
    return LoadLibraryA(file);
}
static void *Symbol(Module m, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(m, name));
}
static void Close(Module m) {
    FreeLibrary(m);
}
#else
#include <dlfcn.h>
using Module = void *;
static Module Open(const char *file) {
    // Beside the test executable.
    std::string path = std::string(BIN_DIR) + "/" + file;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
static void *Symbol(Module m, const char *name) {
    return dlsym(m, name);
}
static void Close(Module m) {
    dlclose(m);
}
#endif

namespace {

template <typename F> F Export(Module m, const char *name) {
    return reinterpret_cast<F>(Symbol(m, name));
}

TEST(Abi, ExportsCallableByPlainName) {
    Module lib = Open(Q32_LIBRARY_FILE);
    ASSERT_NE(lib, nullptr) << Q32_LIBRARY_FILE;
    auto alloc = Export<decltype(&q32TextureDataAlloc)>(lib, "q32TextureDataAlloc");
    auto dup = Export<decltype(&q32TextureDataDuplicate)>(lib, "q32TextureDataDuplicate");
    auto setKeys = Export<decltype(&q32TextureSetColorEntry)>(lib, "q32TextureSetColorEntry");
    auto freeRec = Export<decltype(&q32TextureDataFree)>(lib, "q32TextureDataFree");
    auto options = Export<decltype(&q32TextureOptions)>(lib, "q32TextureOptions");
    auto table = Export<decltype(&q32Get256ColorTable)>(lib, "q32Get256ColorTable");
    ASSERT_TRUE(alloc && dup && setKeys && freeRec && options && table);

    // Repeated calls through stdcall pointers keep the stack balanced: a
    // wrong convention corrupts it within a few iterations.
    for (int i = 0; i < 100; ++i) {
        TextureData *a = nullptr, *b = nullptr;
        ASSERT_EQ(alloc(&a, 0, 1), 1);
        ASSERT_EQ(dup(a, &b), 1);
        const ColorEntry keys[2] = {{0, 255, 0, 0, 0}, {255, 0, 0, 255, 0}};
        ASSERT_EQ(setKeys(b, 2, keys), 1);
        uint8_t t[768] = {};
        table(b->colorCount, b->colors, 0, 0, t);
        EXPECT_EQ(t[3 * 128], 127);
        EXPECT_EQ(t[3 * 128 + 2], 128);
        int32_t x = 0, y = 0, z = 0;
        EXPECT_EQ(options(&x, &y, &z), 1);
        EXPECT_EQ(x * 100 + y * 10 + z, 232);
        EXPECT_EQ(b->hue, 40);
        EXPECT_EQ(freeRec(a), 1);
        EXPECT_EQ(freeRec(b), 1);
    }
    Close(lib);
}

TEST(GenerateAbi, RendersThroughThePlainName) {
    Module lib = Open(Q32_LIBRARY_FILE);
    ASSERT_NE(lib, nullptr) << Q32_LIBRARY_FILE;
    auto alloc = Export<decltype(&q32TextureDataAlloc)>(lib, "q32TextureDataAlloc");
    auto freeRec = Export<decltype(&q32TextureDataFree)>(lib, "q32TextureDataFree");
    auto generate = Export<decltype(&q32GenerateTexture)>(lib, "q32GenerateTexture");
    ASSERT_TRUE(alloc && freeRec && generate);
    TextureData *td = nullptr;
    ASSERT_EQ(alloc(&td, 0, 1), 1);
    // A wrong convention or request size unbalances the stack within a few
    // calls; the callback checks the other direction.
    for (int i = 0; i < 50; ++i) {
        q32test::Recorder calls;
        const ProgressHook hook = calls.Hook();
        BufferHandle dest = 0;
        GenerateRequest req{};
        req.mode = 2;
        req.data = td;
        req.width = 9;
        req.height = 10;
        req.dest = &dest;
        req.hook = &hook;
        ASSERT_EQ(generate(req), 1);
        int32_t w = 0, h = 0, bpp = 0;
        ASSERT_EQ(buf32GetWHU(dest, &w, &h, &bpp), 1);
        EXPECT_EQ(w * 100 + h * 10 + bpp, 1003);
        EXPECT_EQ(calls.Codes(Q32_PROGRESS_BEGIN).size(), 1u);
        EXPECT_EQ(calls.Codes(Q32_PROGRESS_STEP).size(), 40u); // four passes of 10 rows, 2.5 % each
        EXPECT_EQ(calls.Codes(Q32_PROGRESS_END).size(), 1u);
        buf32Free(dest);
    }
    EXPECT_EQ(freeRec(td), 1);
    Close(lib);
}

} // namespace
