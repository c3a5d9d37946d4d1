// q32GenerateTexture called by its plain name through the loaded library,
// with the request passed by value as a host passes it.
#include "q32hostext.h"
#include "q32txtur.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
using Module = HMODULE;
static Module Open(const char *file) { return LoadLibraryA(file); }
static void *Symbol(Module m, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(m, name));
}
static void Close(Module m) { FreeLibrary(m); }
#else
#include <dlfcn.h>
using Module = void *;
static Module Open(const char *file) {
    std::string path = std::string(BIN_DIR) + "/" + file;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
static void *Symbol(Module m, const char *name) { return dlsym(m, name); }
static void Close(Module m) { dlclose(m); }
#endif

namespace {

struct Calls {
    int begin = 0, steps = 0, end = 0;
};

int32_t Q32CALL Count(int32_t code, int32_t, int32_t, uintptr_t host) {
    Calls *c = reinterpret_cast<Calls *>(host);
    (code == 1 ? c->begin : code == 2 ? c->steps : c->end)++;
    return 1;
}

TEST(GenerateAbi, RendersThroughThePlainName) {
    Module lib = Open(Q32_LIBRARY_FILE);
    ASSERT_NE(lib, nullptr) << Q32_LIBRARY_FILE;
    auto alloc = reinterpret_cast<decltype(&q32TextureDataAlloc)>(Symbol(lib, "q32TextureDataAlloc"));
    auto freeRec = reinterpret_cast<decltype(&q32TextureDataFree)>(Symbol(lib, "q32TextureDataFree"));
    auto generate =
        reinterpret_cast<decltype(&q32GenerateTexture)>(Symbol(lib, "q32GenerateTexture"));
    ASSERT_TRUE(alloc && freeRec && generate);
    TextureData *td = nullptr;
    ASSERT_EQ(alloc(&td, 0, 1), 1);
    // A wrong convention or request size unbalances the stack within a few
    // calls; the callback checks the other direction.
    for (int i = 0; i < 50; ++i) {
        Calls calls;
        const ProgressHook hook{0, Count, reinterpret_cast<uintptr_t>(&calls), 0, 100};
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
        EXPECT_EQ(calls.begin, 1);
        EXPECT_EQ(calls.steps, 40); // four passes of 10 rows, 2.5 % each
        EXPECT_EQ(calls.end, 1);
        buf32Free(dest);
    }
    EXPECT_EQ(freeRec(td), 1);
    Close(lib);
}

} // namespace
