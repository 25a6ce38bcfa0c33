#pragma once
// Writing a file so that it is either complete or not there: the content
// goes into a temporary file beside the target, which replaces the target
// only once it is complete. A failed write leaves an earlier file as it was.

#include <functional>
#include <string>

// Writes the content into the file it is given; false with the reason in
// error when it could not.
using TFileWriter = std::function<bool(const std::string& file, std::string& error)>;

// Runs write on a new temporary file in the target's folder, flushes it to
// the disk and renames it over path. False with the reason in error when
// any step fails; the temporary file is then removed and path untouched.
bool WriteFileSafely(const std::string& path, const TFileWriter& write, std::string& error);
