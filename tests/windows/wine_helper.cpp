// Windows programs the Wine tests need and Linux has no form of:
//   wine_helper bare PROGRAM [ARGUMENT]...
//     runs PROGRAM as a console's command prompt runs a window program on
//     Windows: no standard handles of its own, this console beside it;
//     waits and exits with its exit status.
//   wine_helper com PORT
//     another program on the port: opens it, types PRINT 1+2 and waits for
//     the board's 3; exit status 0 when it came, 1 when the port did not
//     open or the board did not answer.
//   wine_helper hostile PIPE
//     a client of a window's control channel that misbehaves: garbage, a
//     10 MB line, 100 connections at once, a disconnect in the middle of a
//     command. Prints what it saw; exit status 0 when every answer was the
//     one that should come.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Quoted(const wchar_t* arg) {
    std::wstring out = L"\"";
    for (const wchar_t* p = arg; *p; ++p) {
        if (*p == L'"') out += L'\\';
        out += *p;
    }
    return out + L"\"";
}

int Bare(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 2; i < argc; ++i) line += (i > 2 ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;  // all three null
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "wine_helper: CreateProcess failed: %lu\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD rc = 125;
    GetExitCodeProcess(pi.hProcess, &rc);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(rc);
}

int TalkOnPort(const wchar_t* port) {
    const std::wstring name = std::wstring(L"\\\\.\\") + port;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("the port did not open: error %lu\n", GetLastError());
        return 1;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(h, &dcb);
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;  // what has come, at once
    SetCommTimeouts(h, &t);
    const char typed[] = "PRINT 1+2\r";
    DWORD n = 0;
    WriteFile(h, typed, sizeof typed - 1, &n, nullptr);
    std::string seen;
    const ULONGLONG end = GetTickCount64() + 5000;
    while (GetTickCount64() < end && seen.find("\n3\r\n") == std::string::npos) {
        char buffer[256];
        if (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) seen.append(buffer, n);
        else Sleep(20);
    }
    CloseHandle(h);
    const bool answered = seen.find("\n3\r\n") != std::string::npos;
    std::printf("%s\n", answered ? "the board answered 3" : ("the board said: " + seen).c_str());
    return answered ? 0 : 1;
}

struct Client {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::string got;
    bool gone = false;
};

HANDLE Connect(const std::wstring& pipe) {
    for (int tries = 0; tries < 200; ++tries) {
        HANDLE h = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_PIPE_BUSY) return h;
        WaitNamedPipeW(pipe.c_str(), 100);
    }
    return INVALID_HANDLE_VALUE;
}

bool Send(Client& c, const std::string& bytes) {
    DWORD put = 0;
    return WriteFile(c.h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
}

// Reads what has come, for at most ms; false when the window closed it.
bool Take(Client& c, int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    do {
        DWORD avail = 0;
        if (!PeekNamedPipe(c.h, nullptr, 0, nullptr, &avail, nullptr)) {
            c.gone = true;
            return false;
        }
        if (avail > 0) {
            std::string buffer(avail, '\0');
            DWORD n = 0;
            if (!ReadFile(c.h, buffer.data(), avail, &n, nullptr)) {
                c.gone = true;
                return false;
            }
            c.got.append(buffer, 0, n);
            return true;
        }
        Sleep(5);
    } while (GetTickCount64() < end);
    return true;
}

// The next whole answer line, waiting up to 10 s; empty when none came.
std::string Answer(Client& c) {
    const ULONGLONG end = GetTickCount64() + 10000;
    for (;;) {
        const size_t nl = c.got.find('\n');
        if (nl != std::string::npos) {
            std::string line = c.got.substr(0, nl);
            c.got.erase(0, nl + 1);
            return line;
        }
        if (c.gone || GetTickCount64() >= end || !Take(c, 200)) return {};
    }
}

bool Has(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

int Hostile(const wchar_t* pipeName) {
    const std::wstring pipe = pipeName;
    int faults = 0;
    const auto fault = [&](const std::string& what) {
        std::printf("FAULT: %s\n", what.c_str());
        ++faults;
    };
    Client c;
    c.h = Connect(pipe);
    if (c.h == INVALID_HANDLE_VALUE) {
        std::printf("FAULT: cannot connect: %lu\n", GetLastError());
        return 1;
    }
    const char garbage[] = "garbage\n\x00\xff{\n[]\n";
    Send(c, std::string(garbage, sizeof garbage - 1));
    for (int i = 0; i < 3; ++i) {
        const std::string a = Answer(c);
        if (!Has(a, "\"ok\":false")) fault("garbage line " + std::to_string(i + 1) + " answered '" + a + "'");
    }
    // A 10 MB line: refused once, the client kept.
    const std::string chunk(256 << 10, 'x');
    for (int i = 0; i < 40; ++i) {
        if (!Send(c, chunk)) fault("the window stopped reading the long line");
        Sleep(50);
    }
    Send(c, "\n");
    const std::string longAnswer = Answer(c);
    if (!Has(longAnswer, "\"ok\":false") || !Has(longAnswer, "longer than"))
        fault("the long line answered '" + longAnswer + "'");
    Send(c, "{\"cmd\":\"status\"}\n");
    if (!Has(Answer(c), "\"ok\":true")) fault("no status after the long line");

    // 100 connections at once: each answered or told it is one too many.
    std::vector<Client> many(100);
    int ok = 0, busy = 0, closed = 0;
    for (Client& m : many) {
        m.h = Connect(pipe);
        if (m.h == INVALID_HANDLE_VALUE) m.gone = true;
        else Send(m, "{\"cmd\":\"status\"}\n");
    }
    for (Client& m : many) {
        const std::string a = Answer(m);
        if (Has(a, "\"ok\":true")) ++ok;
        else if (Has(a, "\"code\":\"busy\"")) ++busy;
        else ++closed;
    }
    for (Client& m : many)
        if (m.h != INVALID_HANDLE_VALUE) CloseHandle(m.h);
    std::printf("100 connections: %d answered, %d told they were too many, %d closed before they read it\n", ok, busy,
                closed);
    // The window serves 64 at once (this client and the test's own among them).
    if (ok < 60 || ok > 64 || busy == 0) fault("the answers of the 100 connections");

    // Gone in the middle of a command.
    Client gone;
    gone.h = Connect(pipe);
    Send(gone, "{\"cmd\":\"expect\",\"pattern\":\"x\",\"timeout\":30}\n{\"cmd\":\"sta");
    CloseHandle(gone.h);
    Send(c, "{\"cmd\":\"status\"}\n");
    if (!Has(Answer(c), "\"ok\":true")) fault("no status after a client went away mid-command");
    CloseHandle(c.h);
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc >= 3 && std::wstring(argv[1]) == L"bare") return Bare(argc, argv);
    if (argc == 3 && std::wstring(argv[1]) == L"com") return TalkOnPort(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"hostile") return Hostile(argv[2]);
    std::fprintf(stderr, "usage: wine_helper bare PROGRAM [ARGUMENT]... | com PORT | hostile PIPE\n");
    return 2;
}
