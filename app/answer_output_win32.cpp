#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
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

// The console of the program this one was started from (the command
// prompt), opened once; null when there is none. A window program has no
// console of its own on Windows; one that has (Wine gives its window
// programs the parent's) is told "access denied" and writes to that.
HANDLE ParentConsole() {
    static const HANDLE console = []() -> HANDLE {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
        // Written through its handle: the C library's streams of a window
        // program cannot always be opened again on it (Wine's cannot).
        const HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }();
    return console;
}

void WriteToConsole(HANDLE console, const std::string& text) {
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// A stream into the console, whole UTF-8 characters at a time.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type ch) override {
        if (ch != traits_type::eof()) {
            const char c = traits_type::to_char_type(ch);
            xsputn(&c, 1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        // A character cut at the end waits for its other bytes.
        size_t whole = pending_.size();
        size_t back = 0;
        while (back < 3 && back < whole && (static_cast<unsigned char>(pending_[whole - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < whole) {
            const auto lead = static_cast<unsigned char>(pending_[whole - 1 - back]);
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length > back + 1) whole -= back + 1;
        }
        WriteToConsole(console_, pending_.substr(0, whole));
        pending_.erase(0, whole);
        return n;
    }

private:
    HANDLE console_;
    std::string pending_;
};

}  // namespace

void ShowAnswer(const std::string& text, bool isError) {
    const DWORD which = isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (Usable(which)) {
        std::FILE* stream = isError ? stderr : stdout;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    } else if (const HANDLE console = ParentConsole()) {
        // The command prompt does not wait for a window program, so the
        // text comes after its next prompt: on a line of its own.
        WriteToConsole(console, "\n" + text);
    } else {
        MessageBoxW(nullptr, Wide(text).c_str(), L"Vexilon64", MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
    }
}

std::ostream& AnswerStream(bool isError) {
    std::ostream& standard = isError ? std::cerr : std::cout;
    if (Usable(isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE)) return standard;
    const HANDLE console = ParentConsole();
    if (!console) return standard;
    static ConsoleBuffer buffer(console);
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace vx
