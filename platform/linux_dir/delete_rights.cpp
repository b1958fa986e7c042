// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/delete_rights.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// A path of /proc/swaps, where the kernel writes blanks and backslashes as
// octal escapes ("\040").
std::string unescaped(std::string_view escaped) {
    std::string path;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // An escape needs all three octal digits within the string; any other backslash is copied
        // as it stands. "a\040b" gives "a b": 040 is 32, and i += 3 with the loop's own step
        // passes the four characters.
        const bool octal =
            escaped[i] == '\\' && i + 3 < escaped.size() &&
            escaped.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
        if (!octal) {
            path += escaped[i];
            continue;
        }
        path += static_cast<char>(std::stoi(std::string(escaped.substr(i + 1, 3)), nullptr, 8));
        i += 3;
    }
    return path;
}

}  // namespace

// Removing a name is a right over the directory, not over the file, so the file counts only for
// its owner in a sticky directory. The first obstacle found is the one returned.
std::optional<HostFailure> delete_refusal(int directory_fd, const FileStat& file) {
    struct statx directory {};
    if (::statx(directory_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &directory) != 0) {
        return host_failure(errno);
    }
    // An append-only directory takes new names but lets none go, which the access check below
    // would not reveal.
    if ((directory.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0) {
        return HostFailure::DirectoryFixed;
    }
    // The kernel's own answer, with CAP_DAC_OVERRIDE and a read-only mount.
    if (::faccessat(directory_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return errno == EACCES ? HostFailure::DirectoryDenied : host_failure(errno);
    }
    const uid_t user = ::geteuid();
    // In a sticky directory only the file's owner, the directory's owner or a holder of CAP_FOWNER
    // may remove a name.
    if ((directory.stx_mode & S_ISVTX) != 0 && directory.stx_uid != user && file.owner != user &&
        !has_capability(CAP_FOWNER)) {
        return HostFailure::StickyDirectory;
    }
    return std::nullopt;
}

bool has_capability(int capability) {
    // Version 3 spreads the capabilities over 32-bit words, and pid 0 means the calling thread.
    // CAP_FOWNER, number 3, is bit 3 of word 0. A failed call counts as not having the capability.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1U << (capability % 32))) != 0;
}

bool active_swap_file(const FileStat& file, std::string_view proc_swaps) {
    std::istringstream lines{std::string(proc_swaps)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path, type;
        // Split before unescaping: the escaped blanks keep a path in one field.
        fields >> path >> type;
        if (type != "file") continue;
        const std::optional<FileStat> swap = stat_at(AT_FDCWD, unescaped(path).c_str());
        // Compared by identity, not by path, so that a swap file is recognised under another name
        // too. An entry that cannot be looked up is passed over.
        if (swap && swap->id.same_inode(file.id)) return true;
    }
    return false;
}

std::string read_proc_swaps() {
    std::ifstream swaps("/proc/swaps");
    // Without a readable list the text is empty, and active_swap_file then finds no match.
    if (!swaps) return {};
    std::ostringstream text;
    text << swaps.rdbuf();
    return text.str();
}

}  // namespace platform
