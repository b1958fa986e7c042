// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace purge_test {

// Another user of a directory that others may write: a process of its own,
// without privileges, that watches the directory with inotify and, whenever
// a name of klento's own (".klento-...") appears, exchanges it with a decoy
// of its own, back and forth, as fast as it can, until the name is gone.
// Its decoys are files and directories, owned by it, in the same directory:
// "decoy-N" holding decoy_contents(N), and "decoydir-N" holding a file
// "kept" with decoy_contents(files + N).
class PrivateNameRacer {
  public:
    // Starts the racer as the user and group given, and waits until its
    // decoys are made and it watches; started() says whether it got there.
    PrivateNameRacer(const std::filesystem::path& directory, uid_t user, gid_t group,
                     int decoy_files, int decoy_directories);
    ~PrivateNameRacer();
    PrivateNameRacer(const PrivateNameRacer&) = delete;
    PrivateNameRacer& operator=(const PrivateNameRacer&) = delete;

    bool started() const { return m_started; }
    // Stops the racer; the number of exchanges that it made (-1 if it failed).
    long stop();

    static std::string decoy_contents(int n);

  private:
    pid_t m_pid = -1;
    int m_stop = -1;    // closed to stop it
    int m_report = -1;  // where it says it is ready, and at the end its count
    bool m_started = false;
};

}  // namespace purge_test
