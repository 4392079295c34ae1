// The signals that would end a program in the middle of a save.
#pragma once

#include <string>

namespace platform {

// Called once at start by each program. Ignores SIGXFSZ, so that a write beyond the file
// size limit fails as "Stream write error" instead of killing the program. On SIGTERM,
// SIGINT and SIGHUP removes the named temporary files of unfinished saves, then ends the
// program the way the signal would have.
void HandleTerminationSignals();

// The named temporary files that a termination signal removes, any number at once.
// Register returns a slot for Unregister, or -1 for a name of PATH_MAX bytes or more or when
// no memory is left for a slot (a file made then would be left behind).
int RegisterTemporaryFile(const std::string& name);
void UnregisterTemporaryFile(int slot);

// For a file about to be made under name, where threads may be saving side by side:
// registered before the file exists, so that a signal handled while it is being made
// waits on the other threads until TemporaryFileMade (or Unregister) and then removes the
// file too. Once a signal is being handled it never returns: the handler ends the program.
int RegisterTemporaryFileToMake(const std::string& name);
void TemporaryFileMade(int slot);

}  // namespace platform
