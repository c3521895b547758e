#include "transfer/prepare_text.h"

#include "common/platform_files.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "common/control_bytes.h"

namespace vx {

namespace {
constexpr size_t kBlock = 128;

bool KeepControl(char c, bool keepSub) { return c == kTab || c == kCr || (keepSub && c == kSub); }
}  // namespace

std::string PrepareText(std::string_view in, bool keepSub, bool padBlocks) {
    // One pass does the line-end rules: bit 7 off, CR LF* becomes CR, a
    // lone LF becomes CR, other controls go.
    std::string out;
    // Enough for the worst case: the input, one final CR and at most 127 bytes of padding.
    out.reserve(in.size() + kBlock);
    bool afterCr = false;
    for (char raw : in) {
        const char c = static_cast<char>(static_cast<unsigned char>(raw) & 0x7F);
        // Leaves afterCr set, so CR LF LF gives one CR, whereas LF LF without a CR gives two.
        if (c == kLf && afterCr) continue;  // the LFs after a CR fold into it
        afterCr = (c == kCr);
        const char mapped = (c == kLf) ? kCr : c;
        if (static_cast<unsigned char>(mapped) < 32 && !KeepControl(mapped, keepSub)) continue;
        if (mapped == kCr) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
        }
        out.push_back(mapped);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != kCr && out.back() != kSub) out.push_back(kCr);
    // 130 bytes get 126 NULs to make 256; a length already a multiple of 128, zero included, gets
    // none.
    if (padBlocks && out.size() % kBlock != 0) out.append(kBlock - out.size() % kBlock, '\0');
    return out;
}

std::string JoinLinesCrLf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i++];
        if (c == kCr || c == kLf) {
            if (c == kCr && i < bytes.size() && bytes[i] == kLf) ++i;
            out += "\r\n";
        } else {
            out.push_back(c);
            // Reached only when the last byte is not a line end, so "a" and "a\n" both give
            // "a\r\n" and empty input stays empty.
            if (i == bytes.size()) out += "\r\n";
        }
    }
    return out;
}

bool ReadTextFileLines(const std::string& path, std::string& out) {
    // Only plain files: a FIFO or device would block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return false;
    std::FILE* f = OpenStream(path, "rb");
    if (!f) return false;
    std::string bytes;
    bool ok = true;
    try {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        ok = std::ferror(f) == 0;
        if (ok) out = JoinLinesCrLf(bytes);
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        // Past what a string holds: near 2 GiB in a 32-bit build.
        ok = false;
    }
    std::fclose(f);
    return ok;
}

}  // namespace vx
