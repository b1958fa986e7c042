// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/tree_checksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace test_support {
namespace {

// FNV-1a: enough to tell changed contents from unchanged ones.
class Hash {
  public:
    void add(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // The cast keeps bytes from 0x80 up from being sign-extended: 0xAE must change the low
            // eight bits alone. The product wraps modulo 2^64. The state carries over between
            // calls, so contents added in pieces hash like the whole.
            m_value = (m_value ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ULL;
        }
    }
    uint64_t value() const { return m_value; }

  private:
    // An empty file hashes to this value, which keeps it apart from the 0 of an unreadable one.
    uint64_t m_value = 0xcbf29ce484222325ULL;
};

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + path.string());
}

uint64_t content_hash(const std::filesystem::path& file) {
    // O_NOFOLLOW and O_NONBLOCK matter if the entry was replaced after the lstat: a link is
    // refused, and a FIFO does not make the open wait.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file the tests may not read (mode 0044 without root) is told by its
    // size and modification time alone, which any write changes.
    if (fd < 0 && errno == EACCES) return 0;
    if (fd < 0) fail("open", file);
    Hash hash;
    std::array<char, 65536> buffer;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        hash.add(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (got < 0) fail("read", file);
    return hash.value();
}

uint64_t link_hash(const std::filesystem::path& link) {
    std::array<char, 4096> target;
    // readlink adds no terminating zero; the returned length alone bounds the target.
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) fail("readlink", link);
    Hash hash;
    hash.add(target.data(), static_cast<std::size_t>(length));
    return hash.value();
}

char type_letter(mode_t mode) {
    if (S_ISREG(mode)) return 'f';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISLNK(mode)) return 'l';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISSOCK(mode)) return 's';
    return 'o';
}

// root stays the same through the recursion while dir descends, so the keys remain relative to the
// top. The map sorts them, which makes the order of the directory listing irrelevant.
void add_tree(const std::filesystem::path& root, const std::filesystem::path& dir,
              TreeChecksum& out) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        const std::filesystem::path& path = entry.path();
        struct stat st;
        // lstat describes a link itself, so a link to a directory is not S_ISDIR below and the
        // recursion cannot leave the tree or run in a circle.
        if (::lstat(path.c_str(), &st) != 0) fail("lstat", path);
        // Directories, FIFOs, sockets and devices keep 0; they are not opened for a hash.
        uint64_t hash = 0;
        if (S_ISREG(st.st_mode)) hash = content_hash(path);
        if (S_ISLNK(st.st_mode)) hash = link_hash(path);
        // At their widest the fields take 111 characters, so the line is not cut.
        std::array<char, 160> line;
        std::snprintf(line.data(), line.size(),
                      "%c %04o ino=%llu size=%lld mtime=%lld.%09ld %016llx",
                      type_letter(st.st_mode), static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned long long>(st.st_ino),
                      static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                      st.st_mtim.tv_nsec, static_cast<unsigned long long>(hash));
        out[path.lexically_relative(root).string()] = line.data();
        if (S_ISDIR(st.st_mode)) add_tree(root, path, out);
    }
}

}  // namespace

// dir itself gets no line: a change of its own mode or time does not show.
TreeChecksum tree_checksum(const std::filesystem::path& dir) {
    TreeChecksum out;
    add_tree(dir, dir, out);
    return out;
}

}  // namespace test_support
