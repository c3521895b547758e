// Any palette file: it loads, or the palette is the default one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/plain_file.h"
#include "graphics/palette.h"
#include "graphics/palette_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vx_fuzz_palette_" + std::to_string(::getpid()) + ".pal";
    vx::WriteWholeFile(path, {reinterpret_cast<const char*>(data), size});
    vx::Palette palette;
    palette.Set(3, 0x123456);
    const bool swap = size > 0 && (data[0] & 1);
    if (!vx::LoadPaletteFile(path, palette, swap) && palette.All() != vx::Palette::Defaults()) {
        std::fprintf(stderr, "a failed load must leave the default palette\n");
        std::abort();
    }
    // Values beyond 24 bits are kept as written (the unit tests pin that);
    // here it only matters that any file loads or leaves the defaults.
    return 0;
}
