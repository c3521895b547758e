#include <windows.h>

#include <cstdio>
#include <string>

#include "answer_output.h"

namespace vx {

namespace {

bool Usable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

void ShowAnswer(const std::string& text, bool isError) {
    const DWORD which = isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    std::FILE* stream = isError ? stderr : stdout;
    if (!Usable(which)) {
        // The command prompt it was started from; it does not wait for a
        // window program, so the text comes after its next prompt.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            stream = std::freopen("CONOUT$", "w", stream);
            if (stream) std::fputs("\n", stream);
        } else {
            stream = nullptr;
        }
    }
    if (stream) {
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
        return;
    }
    MessageBoxW(nullptr, Wide(text).c_str(), L"Vexilon64", MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace vx
