// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

// What the directory's calls know of a file: its identity and its status.
namespace platform {

// A file's identity: device and inode, and its birth time, since a deleted
// file's inode number is soon given to the next new file. Where the file
// system keeps no birth time, the change time stands in for it: a file made
// anew has a new one (to the file system's granularity), and so has a file
// whose data or names were changed. Within the same second, only the inode's
// generation, which the file system renews each time it reuses the inode,
// tells a file made again from the one that was there.
struct FileId {
    uint32_t device_major = 0;
    uint32_t device_minor = 0;
    uint64_t inode = 0;
    int64_t time_seconds = 0;
    uint32_t time_nanoseconds = 0;
    uint32_t generation = 0;  // 0 where born, or where it cannot be read
    bool operator==(const FileId&) const = default;
    bool same_device(const FileId& other) const {
        return device_major == other.device_major && device_minor == other.device_minor;
    }
    bool same_inode(const FileId& other) const {
        return same_device(other) && inode == other.inode;
    }
};

// Whether a file's identity tells it from a file made again under its
// inode number within the second of its change time: not where the file
// system gives neither birth time nor generation and counts whole seconds
// (FUSE over inodes without birth times).
enum class Remake { Told, UntoldWithinSecond };

struct FileStat {
    mode_t mode = 0;
    int64_t size = 0;
    time_t mtime = 0;
    uint32_t links = 0;
    uid_t owner = 0;
    bool immutable = false;
    FileId id;
    bool append_only = false;
    Remake remake = Remake::Told;  // as a status that reads the generation finds it
};

// Whether a status is to hold the generation of a file without birth time:
// it is asked of an open file, so only the statuses that are compared as
// identities read it.
enum class Generation { Skip, Read };

// The entry itself, never what a link points to; name "" for the descriptor.
std::optional<FileStat> stat_at(int fd, const char* name, Generation generation = Generation::Skip);

}  // namespace platform
