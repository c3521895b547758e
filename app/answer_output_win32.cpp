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

// The console of the program this one was started from (the command
// prompt), tried once; false when there is none.
bool AttachedToParentConsole() {
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    return attached;
}

// The stream, or the parent's console in its place when it leads nowhere
// (a window program started from a console has no output of its own);
// null when there is neither. fresh tells that it is the console's.
std::FILE* Reach(DWORD which, std::FILE* stream, bool& fresh) {
    fresh = false;
    if (Usable(which)) return stream;
    if (!AttachedToParentConsole()) return nullptr;
    fresh = true;
    return std::freopen("CONOUT$", "w", stream);
}

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

void ShowAnswer(const std::string& text, bool isError) {
    bool fresh = false;
    std::FILE* stream = isError ? Reach(STD_ERROR_HANDLE, stderr, fresh) : Reach(STD_OUTPUT_HANDLE, stdout, fresh);
    if (stream) {
        // The command prompt does not wait for a window program, so the
        // text comes after its next prompt: on a line of its own.
        if (fresh) std::fputs("\n", stream);
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
        return;
    }
    MessageBoxW(nullptr, Wide(text).c_str(), L"Vexilon64", MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

void UseParentConsole() {
    bool fresh = false;
    Reach(STD_OUTPUT_HANDLE, stdout, fresh);
    Reach(STD_ERROR_HANDLE, stderr, fresh);
}

}  // namespace vx
