#pragma once
// The configuration file's tests: settings unlike the defaults, the files a
// folder holds, and a fresh folder of its own for each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/platform_files.h"
#include "settings/config_file.h"
#include "support/terminal_fixture.h"

namespace vx::test {

inline ConfigSettings Unusual() {
    ConfigSettings s;
    s.Last.port = "/dev/ttyUSB0";
    s.Last.baud = 115200;
    s.Last.format = "7-E-2";
    s.FontName = "DejaVu Sans Mono";
    s.FontSize = 12;
    s.FontColourChoice = 3;
    s.BrightMode = 2;
    s.BellVolume = 0;
    for (int i = 0; i < 16; ++i) s.PaletteValues[static_cast<size_t>(i)] = static_cast<ColourNumber>(0x010203 * i + 7);
    return s;
}

inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigFileTest : public ::testing::Test {
protected:
    ConfigFileTest() {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("vx_config_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    ~ConfigFileTest() override { std::filesystem::remove_all(dir); }
    void Write(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Files beside the configuration: our own temporaries of writers that
    // ended or still run, old and just written, and others' files of like
    // names. PlantBeside puts them in a folder; KeptBeside lists what the
    // start-up clean-up leaves there beside the file cfg.
    struct BesideFile {
        std::string name;
        bool old, removed;
    };
    static std::vector<BesideFile> FilesBeside() {
        const std::string running = std::to_string(CurrentProcessId());
        const std::string ended = "2147483647";  // beyond any pid the system gives out
        return {
            {"Vexilon64.cfg.backup", true, false},  // cp Vexilon64.cfg Vexilon64.cfg.backup
            {"Vexilon64.cfg.Ab12Cd", true, false},  // six letters or digits, as mkstemp's
            {"Vexilon64.cfg.bak", true, false},
            {"Vexilon64.cfg~vx64-save-" + ended + "-Ab12Cd", true, true},
            {"Vexilon64.cfg~vx64-save-" + ended + "-Zz98Yy", false, false},   // just written
            {"Vexilon64.cfg~vx64-save-" + running + "-Ab12Cd", true, false},  // its writer runs
            {"Vexilon64.cfg~vx64-save-" + ended + "-Ab12Cd7", true, false},
            {"Vexilon64.cfg~vx64-save-x1-Ab12Cd", true, false},
            {"other.cfg~vx64-save-" + ended + "-Ab12Cd", true, false},
        };
    }
    void PlantBeside(const std::filesystem::path& where) {
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
        for (const BesideFile& c : FilesBeside()) {
            Write(where / c.name, "x");
            if (c.old) std::filesystem::last_write_time(where / c.name, old);
        }
    }
    static std::vector<std::string> KeptBeside(std::string cfg) {
        std::vector<std::string> names{std::move(cfg)};
        for (const BesideFile& c : FilesBeside())
            if (!c.removed) names.push_back(c.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;
    RecordingHost host;
};

}  // namespace vx::test
