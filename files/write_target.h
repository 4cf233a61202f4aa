#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Where a signal file may be written, checked before anything is: not a
// folder, a device or a FIFO, not a read-only file, in a folder that exists,
// and a place where the file written beside it may then take its name. A
// symbolic link is not followed: the file written replaces the link itself,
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

// Why a file renamed over `path` would be refused, in French: a folder on a
// read-only mount, a folder or a target that is immutable or append-only, a
// sticky folder (/tmp, a group's shared folder) where the target belongs to
// another user; empty when nothing of the kind stands in the way.
std::string RenameRefusal(const std::string& path);

// The folder a path's file goes in: "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace carvelo
