#pragma once
// The few file calls that differ between systems, each in one place: the
// POSIX forms in platform_files_posix.cpp, the Windows forms (wide paths
// from UTF-8, binary mode, a rename that replaces) in platform_files_win32.cpp.
// Paths are UTF-8 text everywhere in the engine.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vx {

// A path for the standard library's file calls, read as UTF-8 on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The path as UTF-8 text again.
std::string Utf8FromPath(const std::filesystem::path& path);
// The path written as the system writes paths (Windows: C:\Users\..., where
// C:/Users/... opens the same file), for notes and answers.
std::string NativePath(const std::string& path);

// Opens an existing file for reading its bytes as they are, never waiting
// for a writer (a FIFO is not waited on). A descriptor, or -1 with errno set.
int OpenForReading(const std::string& path);
// Opens a file for writing its bytes as they are (created when missing;
// emptied unless append), never waiting for a reader: a FIFO is refused
// (fifo set, -1). A descriptor, or -1 with errno set.
int OpenForWriting(const std::string& path, bool append, bool& fifo);
// A stream on a descriptor of OpenForWriting (mode as fopen's, binary);
// the stream's descriptor again.
std::FILE* OpenStreamOn(int fd, const char* mode);
int StreamDescriptor(std::FILE* stream);
// Creates a new file of a unique name from pathTemplate (ending in XXXXXX,
// replaced with the name made) for writing bytes as they are. A descriptor
// or -1.
int CreateUniqueFile(std::string& pathTemplate);
// Puts the finished file from in the place of to, replacing a file there,
// in one step: a reader sees the old file or the new one, never neither.
bool ReplaceExisting(const std::string& from, const std::string& to);
// Gives the new file fd the permissions of the file at path, when there is
// one; false when they could not be set. (Windows: nothing to keep.)
bool KeepPermissions(const std::string& path, int fd);
// The file's bytes are on the disk; false when the system says they are not.
bool FlushToDisk(int fd);
// The folder's entries (a rename into it) are on the disk, where the system
// does that apart from the move (Windows: the move writes through itself).
void FlushFolderOf(const std::string& path);
// The file is a plain file (no link, no folder) of this user; modified
// tells when it was last written.
bool OwnPlainFile(const std::string& path, std::chrono::system_clock::time_point& modified);
// This process's id, and whether a process of that id runs now (a
// process we may not signal still runs).
long CurrentProcessId();
bool ProcessRunning(long pid);
// Removes a file; false when it could not.
bool RemoveFile(const std::string& path);
// fopen with a UTF-8 path; modes as fopen's, always binary.
std::FILE* OpenStream(const std::string& path, const char* mode);

// The per-user folder in which the program keeps its own folder of
// settings; empty when the system names none.
std::string UserSettingsBase();

}  // namespace vx
