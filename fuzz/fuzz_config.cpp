// Any bytes as a configuration file: loading never crashes, and whatever a
// load accepts is saved in a form that loads back to the same settings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/host.h"
#include "settings/config_file.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = "/tmp/vx_fuzz_config_" + std::to_string(::getpid()) + ".cfg";
    return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    if (!WriteFile(path, data, size)) return 0;
    vx::ConfigSettings settings;
    if (!vx::LoadConfig(path, settings)) return 0;

    vx::Host host;
    if (!vx::SaveConfig(path, settings, host)) std::abort();
    vx::ConfigSettings again;
    if (!vx::LoadConfig(path, again) || !(again == settings)) std::abort();
    return 0;
}
