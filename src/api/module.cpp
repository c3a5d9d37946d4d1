/*
 * Keeps one handle for the whole library, null until set.
 */
#include "api/module.h"

namespace q32 {
namespace {
void *g_module = nullptr;
}
void *ModuleHandle() {
    return g_module;
}
void SetModuleHandle(void *module) {
    g_module = module;
}
} // namespace q32
