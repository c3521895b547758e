#include <iostream>

#include "answer_output.h"

namespace vx {

void ShowAnswer(const std::string& text, bool isError) { (isError ? std::cerr : std::cout) << text << std::flush; }

std::ostream& AnswerStream(bool isError) { return isError ? std::cerr : std::cout; }

}  // namespace vx
