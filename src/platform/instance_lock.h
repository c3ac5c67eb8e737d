#pragma once
// One running copy per user session, released by the operating system when
// the process ends, however it ends.

namespace brevant::platform {

enum class InstanceLock {
  Acquired,        // we are the only copy
  AlreadyRunning,  // another copy holds it
  Unavailable,     // no lock could be made; go on without the guard
};

// Windows: the named mutex "brevant.exe". Elsewhere: flock on
// "brevant.exe.lock" in the user's runtime directory ($XDG_RUNTIME_DIR, or
// a per-user folder in the temporary directory). Held until the process
// ends, by refused copies too: like a named mutex, it marks a running copy
// while any copy exists.
InstanceLock acquireInstanceLock();

}  // namespace brevant::platform
