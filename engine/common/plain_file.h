#pragma once
// Reading and writing the small files the terminal keeps (configuration,
// palette) without ever blocking on a FIFO or reading a device forever.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

enum class PlainFileRead {
    Ok,        // the file's bytes, at most the limit of them
    Missing,   // no such file
    NotPlain,  // a FIFO, device, folder or socket: not read at all
    TooLarge,  // more than the limit; out holds the first limit bytes
    Failed,    // could not be opened or read
};

// Reads a regular file of at most limit bytes into out. The file is opened
// without waiting for a writer, so a FIFO is refused, not waited on.
PlainFileRead ReadPlainFile(const std::string& path, size_t limit, std::string& out);

// Writes content as the whole of the file at path (UTF-8), created or
// emptied first, in place: for files the user named (a saved history, a
// received file, a picture), which may be a device or a link. False when it
// could not be opened or written.
bool WriteWholeFile(const std::string& path, std::string_view content);

// Writes content to a fresh temporary file of a unique name beside path and
// renames it over path: a failed write leaves the old file, and two
// programs writing at once each put a whole file in place. A symlinked path
// is written through to the link's target; an existing file keeps its
// permissions (a new one is the owner's only); the file and its folder are
// flushed to the disk before it counts as written. On false errno tells why.
bool ReplaceFile(const std::string& path, std::string_view content);

// Removes what an interrupted ReplaceFile of path left behind: our own
// temporaries beside it ("NAME~vx64-save-PID-XXXXXX", a plain file of this
// user) whose writing process has ended and that were not touched for
// olderThan. Nothing else is removed, whatever its name. Returns how many
// went.
int RemoveStaleTemporaries(const std::string& path, std::chrono::seconds olderThan);

}  // namespace vx
