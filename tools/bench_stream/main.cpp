// Writes one of the receive-path benchmark streams to a file, so that the
// window benchmark feeds terminals exactly the bytes the benchmarks use.
//   vexilon64-bench-stream text|full|scroll BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "streams.h"

namespace {

int Usage() {
    std::fputs("usage: vexilon64-bench-stream text|full|scroll BYTES FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string_view kind = argv[1];
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || bytes == 0 || bytes > (1ull << 32)) return Usage();

    std::string data;
    if (kind == "text") {
        data = vx::bench::TextLines(bytes);
    } else if (kind == "full") {
        data = vx::bench::FullScreen(bytes);
    } else if (kind == "scroll") {
        data = vx::bench::ScrollRegion(bytes);
    } else {
        return Usage();
    }

    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) {
        std::perror(argv[3]);
        return 1;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
