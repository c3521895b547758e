// The configuration file on a POSIX file system: permissions and links kept
// by a save, temporaries cleaned beside a link's target, a link to itself,
// FIFOs and devices refused at once, and the XDG folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/palette_file.h"
#include "settings/config_file.h"
#include "support/config_file_fixture.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// What the user made of the file survives a save: its permissions, and a
// symlink stays a link with the settings written to its target. A new file
// is the owner's only.
TEST_F(ConfigFileTest, SaveKeepsTheModeAndTheLink) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    ASSERT_TRUE(SaveConfig(path.string(), ConfigSettings{}, host));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(SaveConfig(path.string(), Unusual(), host));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);

    const fs::path target = dir / "dotfiles" / "vexilon.cfg";
    fs::create_directories(target.parent_path());
    fs::rename(path, target);
    fs::create_symlink(fs::relative(target, path.parent_path()), path);
    ASSERT_TRUE(SaveConfig(path.string(), ConfigSettings{}, host));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    ConfigSettings s = Unusual();
    ASSERT_TRUE(LoadConfig(target.string(), s));
    EXPECT_EQ(s, ConfigSettings{});
    EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{"vexilon.cfg"});
}

TEST_F(ConfigFileTest, StartUpCleansBesideALinksTarget) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    ASSERT_TRUE(SaveConfig(path.string(), Unusual(), host));
    const fs::path other = dir / "dotfiles";
    fs::create_directories(other);
    fs::rename(path, other / "Vexilon64.cfg");
    fs::create_symlink(other / "Vexilon64.cfg", path);
    PlantBeside(other);
    ConfigSettings s;
    ASSERT_TRUE(LoadConfig(path.string(), s));
    EXPECT_EQ(FilesIn(other), KeptBeside("Vexilon64.cfg"));
}

// A file that cannot be opened at all (here a link to itself).
TEST_F(ConfigFileTest, ALinkToItselfIsUnreadableWithTheReason) {
    fs::create_directories(dir);
    const fs::path loop = dir / "loop.cfg";
    fs::create_symlink(loop.filename(), loop);
    ConfigSettings s;
    std::string reason;
    EXPECT_EQ(LoadConfigFile(loop.string(), s, &reason), ConfigLoad::Unreadable);
    EXPECT_NE(reason.find("symbolic links"), std::string::npos) << reason;
    EXPECT_NE(ConfigUnreadableText(loop.string(), reason).find(reason), std::string::npos);
}

// The file cannot be written, a folder has its name: the reason is the
// system's, the rename meeting a folder.
TEST_F(ConfigFileTest, SavingOverAFolderGivesTheSystemsReason) {
    const fs::path path = dir / "Vexilon64" / "Vexilon64.cfg";
    fs::create_directories(path);
    EXPECT_FALSE(SaveConfig(path.string(), ConfigSettings{}, host));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "\r      Failed to write to config file:      \r      " + path.string() +
                                    "      \r      " + std::strerror(EISDIR) + "      \r");
}

// A FIFO or a device behind a symlink as the configuration or the palette
// file: refused at once (a test that hangs here has failed), the defaults
// kept.
TEST_F(ConfigFileTest, FifosAndDevicesAreNotWaitedOn) {
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo", zero = dir / "zero";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    for (const fs::path& p : {fifo, zero}) {
        ConfigSettings s;
        EXPECT_FALSE(LoadConfig(p.string(), s)) << p;
        EXPECT_EQ(s, ConfigSettings{}) << p;
        Palette palette;
        palette.Set(3, 0x123456);
        EXPECT_FALSE(LoadPaletteFile(p.string(), palette, false)) << p;
        EXPECT_EQ(palette.All(), Palette::Defaults()) << p;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ConfigPathTest, FollowsXdgConfigHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(ConfigPath(), "/tmp/xdg/Vexilon64/Vexilon64.cfg");
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(ConfigPath(), "/home/someone/.config/Vexilon64/Vexilon64.cfg");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigPath(), "/home/someone/.config/Vexilon64/Vexilon64.cfg");

    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
}  // namespace vx::test
