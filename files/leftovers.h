#pragma once

#include <string>

// What a Carvelo stopped during a save leaves (killed, or its machine gone
// down): "NAME.csv.partiel-PID-N" or "NAME.wav.partiel-PID-N", the temporary
// file of a write that never ended.
//
// A writer holds an exclusive lock on its temporary file for the file's whole
// life, and the clean-up removes only the files whose lock it can take. The
// locks are open file description locks (F_OFD_SETLK): the kernel keeps them
// per open file, whatever process or PID namespace holds it, and passes them
// to an NFS server, so that a Carvelo in a container, a sandbox or on another
// machine sharing the folder never has its save removed. The process id in
// the name only makes the name unique: nothing is removed on it.
namespace carvelo {

enum class WriterLock {
  // The file is this writer's alone until it is closed.
  Held,
  // Someone holds it: a clean-up that is about to remove it.
  Busy,
  // The file system keeps no locks (NFS without its lock service): the file
  // is written all the same, and no clean-up removes it either.
  Unavailable,
};

// Takes the writer's lock on a temporary file just created, open for writing.
WriterLock LockAsWriter(int fd);

// Removes, from `folder`, the temporary signal files whose lock it can take:
// no process anywhere is writing them. Those it cannot tell about stay.
void RemoveLeftovers(const std::string& folder);

}  // namespace carvelo
