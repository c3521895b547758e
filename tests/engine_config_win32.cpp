// The configuration file's place on Windows: under LOCALAPPDATA.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "settings/config_file.h"

namespace vx::test {
namespace {

TEST(ConfigPathTest, FollowsLocalAppData) {
    const char* old = std::getenv("LOCALAPPDATA");
    const std::string saved = old ? old : "";
    _putenv_s("LOCALAPPDATA", "C:\\Users\\someone\\AppData\\Local");
    EXPECT_EQ(ConfigPath(), "C:\\Users\\someone\\AppData\\Local\\Vexilon64\\Vexilon64.cfg");
    _putenv_s("LOCALAPPDATA", saved.c_str());
}

}  // namespace
}  // namespace vx::test
