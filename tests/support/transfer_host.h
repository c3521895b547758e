/*
 * Puts a test on a terminal that is already online, with no user and no device needed. Incoming
 * bytes are placed in the receive ring by DeviceSends, and outgoing ones are collected by Sent. A
 * test sets the host's answers before the code under test asks for them, and reads the recorded
 * dialogs and messages afterwards.
 */
#pragma once
// A terminal for the transfer tests: a host that answers file choosers and
// the clipboard from a script, and a private scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/host.h"
#include "support/session_probe.h"
#include "terminal/terminal.h"

namespace vx::test {

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class TransferHost : public Host {
public:
    void ShowMessage(std::string_view text) override {
        messages.emplace_back(text);
        if (duringMessage) duringMessage();
    }
    // The request is recorded before the hook runs and the answer is read after it, so
    // duringDialog can see the request and still change the answer.
    std::optional<std::string> ChooseOpenFile(const FileDialogSpec& spec) override {
        openDialogs.push_back(spec);
        if (duringDialog) duringDialog();
        return openAnswer;
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogSpec& spec) override {
        saveDialogs.push_back(spec);
        if (duringDialog) duringDialog();
        return saveAnswer;
    }
    std::string ClipboardText() override { return clipboard; }

    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::string clipboard;
    // Runs inside a dialog, as the timers do in a modal dialog's event loop.
    std::function<void()> duringDialog;
    // The same inside a message box.
    std::function<void()> duringMessage;

    std::vector<std::string> messages;
    std::vector<FileDialogSpec> openDialogs;
    std::vector<FileDialogSpec> saveDialogs;
};

class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs apart. A parameterized name contains a slash, so test
        // Name/0 of suite S in process 42 gets vx_S_Name/0_42, which create_directories makes
        // level by level.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("vx_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        term.link.CycleStamp = clock.Now();
        term.link.LinkState = kOnline;
    }
    ~TransferTest() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    std::string WriteFile(const std::string& name, std::string_view bytes) const {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    static std::string ReadFile(const std::string& path) { return ReadWholeFile(path); }
    // Everything queued for the device so far.
    std::string Sent() {
        // Reading empties the queue, so a second call returns just what was queued since the
        // first.
        std::string s;
        uint8_t b;
        while (term.rings.TxGet(b)) s.push_back(static_cast<char>(b));
        return s;
    }
    void DeviceSends(std::string_view bytes) {
        for (char c : bytes) term.rings.RxPut(static_cast<uint8_t>(c));
    }

    // The terminal is built from the clock and the host, so both must be declared before it.
    ManualClock clock;
    TransferHost host;
    Terminal term{clock, host};

private:
    std::filesystem::path dir_;
};

}  // namespace vx::test
