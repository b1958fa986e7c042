// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/purge/purge_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "purge/purge_command.h"

namespace purge_test {

// Runs the purge command for the tests, directly or through the main loop, and afterwards collects
// what the written files held. watch_closes() needs the files object that start() creates; it
// turns on the hold that look_at_kept_files() later reads from, and both ways of running end in
// that look. The free functions make repeatable file contents, read through a descriptor and count
// open descriptors.
void PurgeFixture::watch_closes() {
    files->keep_written_files();
    watching_closes = true;
}

void PurgeFixture::look_at_kept_files() {
    if (!watching_closes) return;
    for (const ino_t inode : files->kept_inodes()) {
        const int fd = files->open_kept_file(inode);
        // A file that cannot be opened gets no entry, which a test then sees as never closed.
        if (fd < 0) continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0) at_close[inode] = AtClose{read_all(fd), status.st_nlink};
        ::close(fd);
    }
}

// Only AbortToMenu becomes Aborted. Anything else thrown, such as BusyWithoutEnd, passes through
// to the test and skips the look at the kept files.
Ending PurgeFixture::purge() {
    Ending ending = Ending::Returned;
    try {
        purge::purge_command(*program);
    } catch (const shell::AbortToMenu&) {
        ending = Ending::Aborted;
    }
    look_at_kept_files();
    return ending;
}

void PurgeFixture::run_main_loop(std::vector<shell::Command> extra) {
    std::vector<shell::Command> table = {{'P', purge::purge_command}};
    table.insert(table.end(), extra.begin(), extra.end());
    EXPECT_EQ(shell::run(*machine, table), 0);
    look_at_kept_files();
}

// The same size and seed give the same bytes again, so a test can rebuild the original for
// comparison instead of keeping a copy.
std::string file_contents(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // 80h-FFh: never "0", a blank or any other character a test types.
        byte = static_cast<char>(0x80 | ((state >> 16) & 0x7F));
    }
    return bytes;
}

std::string read_all(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return "<fstat failed>";
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reads at an explicit offset, which leaves the descriptor's own position alone.
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, done);
        // Zero counts as failure too: a file that shrank after fstat would otherwise keep the loop
        // going forever.
        if (got <= 0) return "<pread failed>";
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

bool chattr(const std::filesystem::path& path, const char* flags) {
    const std::string command =
        std::string("chattr ") + flags + " '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

int open_descriptors_to(const std::string& path) {
    struct stat wanted {};
    // -1 means that the count could not be made, as when the path is gone; 0 means that no
    // descriptor is open.
    if (::stat(path.c_str(), &wanted) != 0) return -1;
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat status {};
        const std::string fd_path = std::string("/proc/self/fd/") + entry->d_name;
        // stat follows the link to the open file, so device and inode match even if it was opened
        // under another name.
        if (entry->d_name[0] != '.' && ::stat(fd_path.c_str(), &status) == 0 &&
            status.st_dev == wanted.st_dev && status.st_ino == wanted.st_ino) {
            ++count;
        }
    }
    ::closedir(fds);
    return count;
}

}  // namespace purge_test
