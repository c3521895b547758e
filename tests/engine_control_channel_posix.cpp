// The control channel's Unix socket: only its owner reaches it, and a
// folder for the sockets that others could enter is not used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "control/local_channel.h"

namespace vx::test {
namespace {

// The folder is cut from the listener's own address at the last slash, so both checks follow
// whatever path ListenLocal chose. Masking with 0777 drops the file type bits that st_mode also
// carries.
TEST(ControlChannel, TheSocketAndItsFolderAreTheOwnersOnly) {
    std::string error;
    auto listener = ListenLocal(error);
    ASSERT_TRUE(listener) << error;
    struct stat st {};
    ASSERT_EQ(::stat(listener->Address().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string folder = listener->Address().substr(0, listener->Address().rfind('/'));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder for the sockets that others could enter, or a link, is not used.
TEST(ControlChannel, RefusesAFolderThatIsNotPrivate) {
    const std::string base = ::testing::TempDir() + "vx_channel_" + std::to_string(::getpid());
    std::filesystem::create_directories(base);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied before setenv, which may invalidate what getenv returned. Afterwards old
    // only tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    const std::string folder = base + "/vexilon64";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool usable;
    };
    const Case cases[] = {
        {"made here", [] {}, true},
        {"open to others",
         [&] {
             // chmod sets the mode exactly, while the mode create_directory gives depends on the
             // umask.
             std::filesystem::create_directory(folder);
             ::chmod(folder.c_str(), 0755);
         },
         false},
        {"a link to a private folder",
         [&] {
             // The target itself is private at 0700, so being a link is the one thing that can get
             // the folder refused.
             std::filesystem::create_directory(base + "/elsewhere");
             ::chmod((base + "/elsewhere").c_str(), 0700);
             std::filesystem::create_directory_symlink(base + "/elsewhere", folder);
         },
         false},
    };
    for (const Case& c : cases) {
        // remove_all deletes a link without following it, so the link's target needs its own
        // removal before the next case.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(base + "/elsewhere");
        c.make();
        std::string error;
        auto listener = ListenLocal(error);
        EXPECT_EQ(listener != nullptr, c.usable) << c.what << ": " << error;
        if (!c.usable) {
            // A refusal must also give a reason, not just a null listener.
            EXPECT_NE(error.find("not"), std::string::npos) << error;
        }
    }
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace vx::test
