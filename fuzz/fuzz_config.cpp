// Any bytes as a configuration file: loading never crashes, and whatever a
// load accepts is saved in a form that loads back to the same settings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/host.h"
#include "common/plain_file.h"
#include "settings/config_file.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = "/tmp/vx_fuzz_config_" + std::to_string(::getpid()) + ".cfg";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    if (!vx::WriteWholeFile(path, {reinterpret_cast<const char*>(data), size})) return 0;
    vx::ConfigSettings settings;
    if (!vx::LoadConfig(path, settings)) return 0;

    vx::Host host;
    if (!vx::SaveConfig(path, settings, host)) std::abort();
    vx::ConfigSettings again;
    if (!vx::LoadConfig(path, again) || !(again == settings)) std::abort();
    return 0;
}
