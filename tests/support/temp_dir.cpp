// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {
namespace {

// Gives a test a scratch directory and fills it with files, directories, links, FIFOs and sockets.
// The constructor makes the directory, the member functions join their names to m_path (an
// absolute name would replace it), and the destructor takes the tree down. Failures meet in
// fail(), which throws errno as a std::system_error with the step and the path, so errno must
// still be that of the failed step. The destructor throws nothing and goes through error codes
// instead.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void check(int result, const std::string& what, const std::filesystem::path& path) {
    if (result != 0) fail(what, path);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "klento-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer;
    // m_path takes the result only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    // Directories a test made read-only would stop the removal.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        // is_directory() follows links, so without the second test a link would have its target's
        // mode changed, outside the tree. A directory gets its rights here before the increment
        // opens it.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    // The iterator yields only what lies below m_path, so the top directory needs a call of its
    // own.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

void TempDir::write_file(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = m_path / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream stays failed after a bad open, write or flush, so one test after close() covers
    // all three.
    if (!out) fail("write", file);
}

std::string TempDir::read_file(std::string_view name) const {
    const std::filesystem::path file = m_path / name;
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("open", file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDir::make_dir(std::string_view name) const {
    const std::filesystem::path dir = m_path / name;
    // The umask may take bits off 0755; chmod() sets a mode exactly.
    check(::mkdir(dir.c_str(), 0755), "mkdir", dir);
}

void TempDir::make_symlink(std::string_view name, const std::string& target) const {
    const std::filesystem::path link = m_path / name;
    check(::symlink(target.c_str(), link.c_str()), "symlink", link);
}

void TempDir::make_fifo(std::string_view name) const {
    const std::filesystem::path fifo = m_path / name;
    check(::mkfifo(fifo.c_str(), 0644), "mkfifo", fifo);
}

void TempDir::make_socket(std::string_view name) const {
    const std::filesystem::path socket_path = m_path / name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps a byte for the terminating zero that strcpy writes. No system call has failed
    // here, so errno is set by hand for fail().
    if (socket_path.native().size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        fail("socket path", socket_path);
    }
    std::strcpy(address.sun_path, socket_path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket", socket_path);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // close() may change errno, and check() must report the one bind() left.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    check(bound, "bind", socket_path);
}

void TempDir::chmod(std::string_view name, mode_t mode) const {
    const std::filesystem::path target = m_path / name;
    check(::chmod(target.c_str(), mode), "chmod", target);
}

}  // namespace test_support
