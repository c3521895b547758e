#include "transfer/transfer.h"

namespace vx {

void TransferReport::Record(bool ok, const std::string& words) {
    ++ending_.serial;
    ending_.ok = ok;
    ending_.words = words;
    given_.reset();
}

// The last part of the path, either separator.
void TransferReport::RememberFile(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    lastFileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
}

void TransferReport::Note(std::string text) { note_.Post(std::move(text), {}, clock_.Now()); }

void TransferReport::Ended(bool ok, std::string words) {
    Record(ok, words);
    Note(std::move(words));
}

// A transfer started for a remote command tells its client, not a box.
void TransferReport::Failed(std::string words) {
    const bool given = given_.has_value();
    Record(false, words);
    if (given) Note(std::move(words));
    else boxes_.push_back(std::move(words));
}

// Each box is taken before it shows: a tick in its event loop shows the
// next one, never the same one again.
void TransferReport::ShowBoxes() {
    while (!boxes_.empty()) {
        const std::string words = std::move(boxes_.front());
        boxes_.erase(boxes_.begin());
        host_.ShowMessage(words);
    }
}

}  // namespace vx
