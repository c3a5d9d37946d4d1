// The library's module handle, kept when a process attaches the library.
#ifndef Q32_MODULE_H
#define Q32_MODULE_H

namespace q32 {
// HINSTANCE of q32txtur.dll, or null (native build, or static test builds).
void *ModuleHandle();
void SetModuleHandle(void *module);
} // namespace q32

#endif
