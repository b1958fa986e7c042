#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/purge/purge_fixture.h"

// The proof on a real file system: what a purge leaves on the disk. A small
// ext4 image is mounted through a loop device; after the purge and the
// unmount, the raw image may not hold the purged file's contents anywhere,
// while a twin file removed with a plain unlink can still be found there.
namespace purge_test {
namespace {

constexpr std::size_t kFileBytes = 256 * 1024;

std::string repeated(const std::string& marker, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += marker;
    out.resize(bytes);
    return out;
}

// Written and flushed, so that its blocks hold it on the disk before the test goes on.
void write_durably(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

std::string read_image(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Mounted for the test's lifetime at most.
class LoopMount {
  public:
    explicit LoopMount(std::filesystem::path mount_point) : m_point(std::move(mount_point)) {}
    ~LoopMount() { unmount(); }
    bool mount(const std::filesystem::path& image) {
        const std::string command = "mount -t ext4 -o loop '" + image.string() + "' '" +
                                    m_point.string() + "' >/dev/null 2>&1";
        m_mounted = std::system(command.c_str()) == 0;
        return m_mounted;
    }
    bool unmount() {
        if (m_mounted && ::umount(m_point.c_str()) == 0) m_mounted = false;
        return !m_mounted;
    }

  private:
    std::filesystem::path m_point;
    bool m_mounted = false;
};

class LoopImageTest : public PurgeFixture {};

TEST_F(LoopImageTest, PurgedContentsAreGoneFromTheDiskUnlinkedOnesAreNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
    const std::filesystem::path image = dir / "disk.img";
    const std::filesystem::path mounted = dir / "mnt";
    std::filesystem::create_directory(mounted);
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 16 * 1024 * 1024);
    const std::string mkfs = "mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) GTEST_SKIP() << "mkfs.ext4 is not available";
    LoopMount mount(mounted);
    if (!mount.mount(image))
        GTEST_SKIP() << "cannot mount an ext4 image through a loop device here";

    // The image starts out as zeros, so a marker found later came from these files.
    const std::string purged_marker = "<<the purged file's own words>>";
    const std::string twin_marker = "<<the unlinked twin's own words>>";
    write_durably(mounted / "SECRET.DAT", repeated(purged_marker, kFileBytes));
    write_durably(mounted / "TWIN.DAT", repeated(twin_marker, kFileBytes));

    start("", mounted.string());
    type_line("SECRET.DAT");
    host.type_text("Y");
    EXPECT_EQ(purge(), Ending::Returned);
    EXPECT_FALSE(std::filesystem::exists(mounted / "SECRET.DAT"));
    std::filesystem::remove(mounted / "TWIN.DAT");
    // The program's directory handle would keep the file system busy.
    reset_machine();
    ASSERT_TRUE(mount.unmount());

    const std::string disk = read_image(image);
    ASSERT_GT(disk.size(), kFileBytes);
    EXPECT_EQ(disk.find(purged_marker), std::string::npos) << "the purged contents are on the disk";
    EXPECT_NE(disk.find(twin_marker), std::string::npos)
        << "an unlinked file's contents should still be on the disk, else the test proves nothing";
}

}  // namespace
}  // namespace purge_test
