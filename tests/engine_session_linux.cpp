// The session's waiting note on Linux: the ports a faked sysfs tree has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/session_fixture.h"

namespace vx::test {
namespace {

TEST_F(SessionTest, AMissingPortsNoteListsThePortsThatAreThere) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
    // same id left behind.
    const fs::path root = fs::path(::testing::TempDir()) / ("vexilon-session-ports-" + std::to_string(getpid()));
    fs::remove_all(root);
    const auto addTty = [&](const std::string& name) {
        fs::create_directories(root / "sys/devices/platform" / name);
        fs::create_directories(root / "sys/class/tty" / name);
        fs::create_directory_symlink(root / "sys/devices/platform" / name, root / "sys/class/tty" / name / "device");
        fs::create_directories(root / "dev");
        std::ofstream(root / "dev" / name) << "";
    };
    addTty("ttyS0");
    // The roots are set before ConnectTo, since the first note is checked without a tick in
    // between.
    session.Ports().SetRoots({(root / "sys").string(), (root / "dev").string()});
    devicePresent = false;
    session.Link().ConnectTo({"/dev/ttyUSB9", 9600, "8-N-1", FlowControl::None});
    ASSERT_TRUE(session.Link().WaitingForPort());
    const std::string dev = (root / "dev").string();
    EXPECT_EQ(session.Link().Status().LinkNote,
              "waiting for /dev/ttyUSB9 (not present; ports here: " + dev + "/ttyS0)");
    // ttyACM0 is added last but stands first, so the note does not follow the order of creation.
    // No new ConnectTo is made: the ticks alone refresh the list.
    addTty("ttyACM0");
    Ticks(1100);
    EXPECT_EQ(session.Link().Status().LinkNote,
              "waiting for /dev/ttyUSB9 (not present; ports here: " + dev + "/ttyACM0, " + dev + "/ttyS0)");
    // With the roots themselves gone the listing comes out empty, which gives the other wording.
    fs::remove_all(root);
    Ticks(1100);
    EXPECT_EQ(session.Link().Status().LinkNote, "waiting for /dev/ttyUSB9 (not present; no ports here)");
}

}  // namespace
}  // namespace vx::test
