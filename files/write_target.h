#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Where a signal file may be written, checked before anything is: not a
// folder, a device or a FIFO, not a read-only file, in a folder that exists.
// A symbolic link is not followed: the file written replaces the link itself,
// so that a link planted in a shared folder cannot send a file elsewhere.
namespace carvelo {

struct WriteTarget {
  // The mode and group of the regular file the new one replaces, which it
  // keeps; nothing for a new file or a link.
  std::optional<mode_t> mode;
  gid_t group = 0;
};

// Throws SignalFileError, in French, when the target cannot be written.
WriteTarget CheckWriteTarget(const std::string& path);

// The folder a path's file goes in: "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace carvelo
