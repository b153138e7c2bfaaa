// The forwarding half of the Windows stand-in for the software OpenGL module: the generated entry
// points call osaForwardFirstCall once each, which finds the same function in the system's
// opengl32.dll, stores it in the entry point's slot and jumps to it with the caller's arguments.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HMODULE systemOpengl()
{
    // Loaded by full path: by name the loader would hand back this very module.
    static const HMODULE module = [] {
        wchar_t directory[MAX_PATH];
        const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return HMODULE{};
        return LoadLibraryW((std::wstring(directory, length) + L"\\opengl32.dll").c_str());
    }();
    return module;
}

} // namespace

extern "C" void* osaResolveSystemOpengl(const char* name)
{
    const HMODULE module = systemOpengl();
    const FARPROC function = module ? GetProcAddress(module, name) : nullptr;
    if (!function) {
        // Jumping to nothing would crash somewhere else; say which entry point is missing instead.
        std::fprintf(stderr, "software OpenGL stand-in: the system's opengl32.dll has no %s\n", name);
        std::fflush(stderr);
        ExitProcess(70);
    }
    return reinterpret_cast<void*>(function);
}

// Lets a host or a test confirm that this very module is the one loaded.
extern "C" __declspec(dllexport) const char* zephraSoftwareOpenglModule()
{
    return "Zephra software OpenGL stand-in (forwarding to the system OpenGL)";
}

// Entered with the caller's arguments untouched, the slot's address in r11 and the entry point's
// name in rax. It keeps the four argument registers (and their floating-point twins) across the
// lookup, stores the answer in the slot and jumps to it, so the caller's stack is left as it was.
asm(".text\n"
    ".globl osaForwardFirstCall\n"
    "osaForwardFirstCall:\n"
    "  pushq %rcx\n"
    "  pushq %rdx\n"
    "  pushq %r8\n"
    "  pushq %r9\n"
    "  pushq %r11\n"
    "  subq $0x60, %rsp\n"
    "  movdqu %xmm0, 0x20(%rsp)\n"
    "  movdqu %xmm1, 0x30(%rsp)\n"
    "  movdqu %xmm2, 0x40(%rsp)\n"
    "  movdqu %xmm3, 0x50(%rsp)\n"
    "  movq %rax, %rcx\n"
    "  call osaResolveSystemOpengl\n"
    "  movdqu 0x20(%rsp), %xmm0\n"
    "  movdqu 0x30(%rsp), %xmm1\n"
    "  movdqu 0x40(%rsp), %xmm2\n"
    "  movdqu 0x50(%rsp), %xmm3\n"
    "  addq $0x60, %rsp\n"
    "  popq %r11\n"
    "  movq %rax, (%r11)\n"
    "  popq %r9\n"
    "  popq %r8\n"
    "  popq %rdx\n"
    "  popq %rcx\n"
    "  jmp *%rax\n");
