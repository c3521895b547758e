// The receive log: its commands and the exact bytes that reach the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/component_parts.h"
#include "support/transfer_host.h"
#include "transfer/log_commands.h"

namespace vx::test {
namespace {

class ReceiveLogTest : public TransferTest {
protected:
    void Feed(std::string_view bytes) {
        for (char c : bytes) term.pump.Receive(static_cast<uint8_t>(c));
    }
    void StartLog(const std::string& path) {
        host.saveAnswer = path;
        commands.LogToFile();
    }

    LogCommands commands{LogParts(term)};
};

TEST_F(ReceiveLogTest, LogsShownTextByteForByte) {
    const std::string path = PathOf("session.log");
    StartLog(path);
    ASSERT_TRUE(term.log.LogActive());
    ASSERT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_EQ(host.saveDialogs[0].title, "Save File As");
    EXPECT_TRUE(host.saveDialogs[0].confirmOverwrite);
    EXPECT_TRUE(host.saveDialogs[0].filter.empty());
    EXPECT_TRUE(host.saveDialogs[0].defaultExt.empty());

    Feed("10 PRINT 1\r");
    EXPECT_EQ(ReadFile(path), "10 PRINT 1\r");  // on disk once the CR is written
    Feed("\n");
    // Bell, an escape sequence, a graphics command and a byte above 0x7E.
    Feed("\a\x1b[2J\x1b[1;31m\x10LINE 0 0 100 100\r\xb3");
    Feed("\tOK\n\r");
    term.log.StopAndClose();
    EXPECT_EQ(ReadFile(path), "10 PRINT 1\r\n\tOK\n\r");
}

// Each start, stop and resume says so on the status line with the file's
// name; the whole path is the note's tooltip.
TEST_F(ReceiveLogTest, NewLogEmptiesTheFileAndResumeAppends) {
    const std::string path = WriteFile("old.log", "old contents\r\n");
    StartLog(path);
    EXPECT_EQ(term.note.Text(), "logging to old.log");
    EXPECT_EQ(term.note.Detail(), path);
    Feed("one\r\n");
    commands.StopLogging();
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.note.Text(), "logging stopped: old.log");
    Feed("not logged\r\n");
    commands.ToggleLog();  // Alt+L resumes
    EXPECT_TRUE(term.log.LogActive());
    EXPECT_EQ(term.note.Text(), "logging resumed: old.log");
    EXPECT_EQ(term.note.Detail(), path + " (appended to)");
    Feed("two\r\n");
    commands.ToggleLog();  // Alt+L stops
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.note.Text(), "logging stopped: old.log");
    EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\n");
    EXPECT_EQ(term.errors.ErrorCode, 0);

    term.note.Post({}, {}, clock.Now());
    commands.StopLogging();
    EXPECT_FALSE(term.note.Shown(clock.Now())) << "stopping a stopped log says nothing";
}

TEST_F(ReceiveLogTest, NothingWithoutAChosenFile) {
    commands.ToggleLog();  // Alt+L before any "LOG to file"
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.note.Text(), "no log to resume");
    commands.LogToFile();  // dialog cancelled
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.errors.ErrorCode, 0);
    commands.ToggleLog();
    EXPECT_FALSE(term.log.LogActive());
}

TEST_F(ReceiveLogTest, FailuresPostTheirErrorAndLeaveTheLogOff) {
    const std::string cannotCreate = PathOf("no/such/folder/a.log");
    StartLog(cannotCreate);
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.errors.ErrorCode, 7);
    EXPECT_EQ(term.log.Path(), cannotCreate);  // the message names it
    term.errors.Take();

    const std::string path = PathOf("b.log");
    StartLog(path);
    commands.StopLogging();
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // appending now fails
    commands.ToggleLog();
    EXPECT_FALSE(term.log.LogActive());
    EXPECT_EQ(term.errors.ErrorCode, 6);
    EXPECT_EQ(term.log.Path(), path);
}

}  // namespace
}  // namespace vx::test
