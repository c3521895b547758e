#pragma once
// Where the answers given without a window go: --help, --version and a bad
// argument's message. A console program's streams on Linux; on Windows the
// window program has none, so the text goes where its output is redirected,
// else into the console it was started from, else into a message box.
#include <ostream>
#include <string>

namespace vx {

void ShowAnswer(const std::string& text, bool isError);
// Where the control channel's client writes its replies (isError: its
// errors): the standard streams; on Windows, where they lead nowhere (a
// window program started from a command prompt), that prompt's console.
std::ostream& AnswerStream(bool isError);

}  // namespace vx
