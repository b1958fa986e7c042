// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/platform/dos_files_fixture.h"

namespace platform {
namespace {

using platform::headless::FaultKind;

// A result is made only as a success or as a failure, and holds one of them
// in every build: none can be made empty, by default or from its parts.
static_assert(!std::is_default_constructible_v<DosResult<uint16_t>>);
// An empty optional beside DosError::None would be a result that is neither success nor failure,
// so this pair of parts must not be accepted.
static_assert(!std::is_constructible_v<DosResult<uint16_t>, std::optional<uint16_t>, DosError>);
// A bare number or a bare failure does not convert either, so calling code has to name success or
// failure.
static_assert(!std::is_constructible_v<DosResult<uint16_t>, uint16_t>);
static_assert(!std::is_constructible_v<DosResult<uint16_t>, DosFailure>);

// A success answers error() with None, so a test may compare error() without asking ok() first, as
// AccessCodes does.
TEST(DosResultTest, HoldsTheValueOrTheFailure) {
    const DosResult<uint16_t> success = DosResult<uint16_t>::success(7);
    EXPECT_TRUE(success.ok());
    EXPECT_EQ(success.value(), 7u);
    EXPECT_EQ(success.error(), DosError::None);
    const DosResult<uint16_t> failure =
        DosResult<uint16_t>::failure(DosError::AccessDenied, FailureReason::OtherNames);
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.error(), DosError::AccessDenied);
    EXPECT_EQ(failure.reason(), FailureReason::OtherNames);
    // The fallback comes back because there is no value. The fixture's helpers rely on this to
    // turn a failed call into a recognisable number.
    EXPECT_EQ(failure.value_or(9), 9u);
    // Asking a failure for its value throws, so a test that chains value() onto a failed call
    // stops there instead of going on with a made-up number.
    EXPECT_THROW(static_cast<void>(failure.value()), std::bad_variant_access);
}

std::vector<uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Tests on one listed file of 20 bytes. The fixture is built anew for each test, so open handles,
// pointers and pending faults do not carry over.
class DosFilesIo : public DosFilesTest {
  protected:
    void SetUp() override {
        m_dir.write_file("data.bin", kContents);
        // This search is more than a check: a name must have been returned by a search before it
        // can be opened for writing, and most tests here open DATA.BIN that way.
        ASSERT_EQ(names(), std::vector<std::string>{"DATA.BIN"});
    }
    // A failed open is reported here and gives 0, which is not an open handle, so the calls that
    // follow fail as well instead of touching another file.
    uint16_t open_data(uint8_t access = open_mode::kReadWriteDenyNone) {
        const DosResult<uint16_t> handle = m_files.open("DATA.BIN", access);
        EXPECT_TRUE(handle.ok()) << static_cast<int>(handle.error());
        return handle.value_or(0);
    }
    // The count is an upper limit: the text is cut to the number of bytes that read reports. At
    // the end of the file, or after a failed read, it is empty.
    std::string read_some(uint16_t handle, std::size_t count) {
        std::vector<uint8_t> buffer(count);
        const DosResult<uint16_t> got = m_files.read(handle, buffer);
        EXPECT_TRUE(got.ok());
        return std::string(buffer.begin(), buffer.begin() + got.value_or(0));
    }
    // Moving by 0 from the current place reports the pointer without changing it. The fallback
    // 0xDEAD is far beyond the 20 bytes of the file, so a failed seek cannot pass for a real
    // position.
    uint32_t position(uint16_t handle) {
        return m_files.seek(handle, SeekMethod::FromCurrent, 0).value_or(0xDEAD);
    }

    // Each digit stands at the offset it names, and the letters follow from offset 10 to 'j' at
    // 19, so expected texts can be checked by eye.
    static constexpr std::string_view kContents = "0123456789abcdefghij";
};

// Bits 0 to 2 of the code are the access, bit 3 is reserved and bits 4 to 6 are the sharing mode.
// So 0x03 fails for access 3, 0x0A for the reserved bit and 0x52 for sharing mode 5, while 0x42
// with mode 4 passes.
TEST_F(DosFilesIo, AccessCodes) {
    struct Case {
        uint8_t access;
        DosError expected;
    } kCases[] = {
        {0x00, DosError::None},
        {0x01, DosError::None},
        {0x02, DosError::None},
        {0x42, DosError::None},
        {0x12, DosError::None},  // sharing modes are taken, not enforced
        {0x82, DosError::None},  // not inherited: nothing is started anyway
        {0x03, DosError::InvalidAccessCode},
        {0x0A, DosError::InvalidAccessCode},
        {0x52, DosError::InvalidAccessCode},
    };
    for (const Case& c : kCases) {
        const DosResult<uint16_t> handle = m_files.open("DATA.BIN", c.access);
        EXPECT_EQ(handle.error(), c.expected) << int{c.access};
        if (handle.ok()) {
            EXPECT_TRUE(m_files.close(handle.value()).ok());
        }
    }
}

// The steps share one pointer, so their order matters. It goes 0, 4, 10, then 13 after the write,
// 19, and 20 after reading "j". From there -30 would lead to -10 and is refused, while -20 leads
// exactly to 0.
TEST_F(DosFilesIo, ReadsWritesAndMovesThePointerAsDosDoes) {
    const uint16_t handle = open_data();
    EXPECT_EQ(read_some(handle, 4), "0123");
    EXPECT_EQ(position(handle), 4u);
    EXPECT_EQ(m_files.seek(handle, SeekMethod::FromStart, 10).value(), 10u);
    EXPECT_EQ(m_files.write(handle, bytes("XYZ")).value(), 3u);
    EXPECT_EQ(m_files.seek(handle, SeekMethod::FromEnd, -1).value(), 19u);
    EXPECT_EQ(read_some(handle, 100), "j") << "fewer bytes only at the end";
    EXPECT_EQ(read_some(handle, 100), "");
    EXPECT_EQ(m_files.seek(handle, SeekMethod::FromCurrent, -30).error(),
              DosError::InvalidFunction);
    EXPECT_EQ(position(handle), 20u) << "a refused move leaves the pointer";
    EXPECT_EQ(m_files.seek(handle, SeekMethod::FromCurrent, -20).value(), 0u);
    EXPECT_TRUE(m_files.commit(handle).ok());
    EXPECT_TRUE(m_files.close(handle).ok());
    // XYZ replaced "abc" at offsets 10 to 12 and the length stayed 20: a write in the middle
    // neither inserts nor cuts.
    EXPECT_EQ(m_dir.read_file("data.bin"), "0123456789XYZdefghij");
}

TEST_F(DosFilesIo, WritingNoBytesSetsTheLengthToThePosition) {
    const uint16_t handle = open_data();
    // Read through the handle: an open of the test's own would break its
    // write lease and wait for it.
    const auto contents = [&] {
        // This moves the pointer, so each part of the test has to seek again before its empty
        // write.
        EXPECT_TRUE(m_files.seek(handle, SeekMethod::FromStart, 0).ok());
        // Asking for 40 bytes, twice the original length, would also show a file that had grown.
        return read_some(handle, 2 * kContents.size());
    };
    EXPECT_TRUE(m_files.seek(handle, SeekMethod::FromEnd, 0).ok());
    EXPECT_EQ(m_files.write(handle, {}).value(), 0u);
    EXPECT_EQ(contents(), kContents) << "at the end: unchanged";
    EXPECT_TRUE(m_files.seek(handle, SeekMethod::FromStart, 5).ok());
    // The pointer is at 5, so the file is cut to offsets 0 to 4.
    EXPECT_EQ(m_files.write(handle, {}).value(), 0u);
    EXPECT_EQ(contents(), "01234");
    EXPECT_TRUE(m_files.close(handle).ok());
}

// Handles 0 to 4 are the standard devices in DOS, so files get 5 to 19. That makes 15 open files,
// and the sixteenth open fails.
TEST_F(DosFilesIo, HandlesStartAtFiveAndRunOut) {
    std::vector<uint16_t> handles;
    for (int i = 0; i < 15; ++i) handles.push_back(open_data(open_mode::kReadOnly));
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(handles.back(), 19);
    EXPECT_EQ(m_files.open("DATA.BIN", open_mode::kReadOnly).error(), DosError::TooManyOpenFiles);
    EXPECT_TRUE(m_files.close(7).ok());
    // The freed number is given out again while all the others are taken, so the list of handles
    // is still right for the closing loop below.
    EXPECT_EQ(open_data(open_mode::kReadOnly), 7);
    for (uint16_t handle : handles) EXPECT_TRUE(m_files.close(handle).ok());
    EXPECT_EQ(m_files.close(5).error, DosError::InvalidHandle);
}

TEST_F(DosFilesIo, CallsOnHandlesThatAreNotOpenOrNotForThatFail) {
    std::array<uint8_t, 4> buffer{};
    // 0 and 4 lie below the file handles, 5 is the first of them but not open yet, 20 is just past
    // the last, and 0xFFFF is the largest value a handle can have.
    for (uint16_t handle : {0, 4, 5, 20, 0xFFFF}) {
        EXPECT_EQ(m_files.read(handle, buffer).error(), DosError::InvalidHandle) << handle;
        EXPECT_EQ(m_files.write(handle, buffer).error(), DosError::InvalidHandle) << handle;
        EXPECT_EQ(m_files.seek(handle, SeekMethod::FromStart, 0).error(), DosError::InvalidHandle);
        EXPECT_EQ(m_files.commit(handle).error, DosError::InvalidHandle);
        EXPECT_EQ(m_files.get_date_time(handle).error(), DosError::InvalidHandle);
        EXPECT_EQ(m_files.close(handle).error, DosError::InvalidHandle);
    }
    const uint16_t reader = open_data(open_mode::kReadOnly);
    // The handle is open, so the error is about its access and not about the handle itself.
    EXPECT_EQ(m_files.write(reader, buffer).error(), DosError::AccessDenied);
    const uint16_t writer = open_data(0x01);
    EXPECT_EQ(m_files.read(writer, buffer).error(), DosError::AccessDenied);
    EXPECT_TRUE(m_files.close(reader).ok());
    EXPECT_TRUE(m_files.close(writer).ok());
    EXPECT_EQ(m_dir.read_file("data.bin"), kContents);
}

// A short call moves half of the 8 bytes and reports no error, so callers notice it by the count
// alone. In the short second write, "0123" lands at offsets 8 to 11 over "89ab", which leaves
// "cdefghij" behind it.
TEST_F(DosFilesIo, InjectedFaultsStrikeTheNthCallFromNow) {
    struct Case {
        const char* what;
        FileOp op;
        int nth;
        FaultKind kind;
        DosError error;        // of the struck call
        uint16_t moved;        // bytes the struck call moved
        std::string contents;  // of the file afterwards
    } kCases[] = {
        {"failed first read", FileOp::Read, 1, FaultKind::Fail, DosError::ReadFault, 0,
         std::string(kContents)},
        {"short first read", FileOp::Read, 1, FaultKind::Short, DosError::None, 4,
         std::string(kContents)},
        {"failed second write", FileOp::Write, 2, FaultKind::Fail, DosError::WriteFault, 0,
         "########89abcdefghij"},
        {"short second write", FileOp::Write, 2, FaultKind::Short, DosError::None, 4,
         "########0123cdefghij"},
        {"failed commit", FileOp::Commit, 1, FaultKind::Fail, DosError::WriteFault, 0,
         "########89abcdefghij"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The write cases change the file, so each case starts again from the full contents.
        m_dir.write_file("data.bin", kContents);
        const uint16_t handle = open_data();
        // Counting starts here, so for a write fault with nth 2 the '#' block below is call 1 and
        // goes through.
        m_files.inject_fault(c.op, c.nth, c.kind);
        std::array<uint8_t, 8> buffer{};
        DosError error = DosError::None;
        uint16_t moved = 0;
        if (c.op == FileOp::Read) {
            const DosResult<uint16_t> got = m_files.read(handle, buffer);
            error = got.error();
            moved = got.value_or(0);
            // The pointer moves by what was really read: 0 after the failure, 4 after the short
            // read.
            EXPECT_EQ(position(handle), moved);
            EXPECT_EQ(m_files.read(handle, buffer).value(), 8u) << "the fault strikes once";
        } else {
            buffer.fill('#');
            ASSERT_EQ(m_files.write(handle, buffer).value(), 8u);
            const std::array<uint8_t, 8> second = {'0', '1', '2', '3', '4', '5', '6', '7'};
            if (c.op == FileOp::Write) {
                const DosResult<uint16_t> put = m_files.write(handle, second);
                error = put.error();
                moved = put.value_or(0);
            } else {
                // The failed commit does not take back the write before it: the file still ends up
                // with its eight '#'.
                error = m_files.commit(handle).error;
                EXPECT_TRUE(m_files.commit(handle).ok()) << "the fault strikes once";
            }
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(moved, c.moved);
        EXPECT_TRUE(m_files.close(handle).ok());
        EXPECT_EQ(m_dir.read_file("data.bin"), c.contents);
    }
}

// With nth at 1, a read or commit that counted would use up the fault and the write would then
// succeed.
TEST_F(DosFilesIo, CallsOnOtherOperationsDoNotCountTowardsAFault) {
    const uint16_t handle = open_data();
    m_files.inject_fault(FileOp::Write, 1, FaultKind::Fail);
    std::array<uint8_t, 4> buffer{};
    EXPECT_TRUE(m_files.read(handle, buffer).ok());
    EXPECT_TRUE(m_files.commit(handle).ok());
    EXPECT_EQ(m_files.write(handle, buffer).error(), DosError::WriteFault);
    EXPECT_TRUE(m_files.close(handle).ok());
}

TEST_F(DosFilesTest, FilesBeyondFourGibibytesAreShownClampedAndNotOpenedForWriting) {
    m_dir.write_file("huge.bin", "");
    // 5 GiB is 5368709120 bytes, more than the 4294967295 that a 32-bit size can hold.
    std::filesystem::resize_file(m_dir / "huge.bin", (uint64_t{5} << 30));  // sparse
    const std::vector<Found> all = find_all(m_files, "HUGE.BIN", 0x06);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size, 0xFFFFFFFFu);
    // The search above returned the name, so the refusal does not come from an unlisted file.
    EXPECT_EQ(m_files.open("HUGE.BIN", open_mode::kReadWriteDenyNone).error(),
              DosError::AccessDenied);
    const DosResult<uint16_t> reader = m_files.open("HUGE.BIN", open_mode::kReadOnly);
    ASSERT_TRUE(reader.ok());
    // The end lies at an offset that does not fit the 32-bit result, so the move is refused
    // instead of giving a wrapped position.
    EXPECT_EQ(m_files.seek(reader.value(), SeekMethod::FromEnd, 0).error(),
              DosError::InvalidFunction);
    // Taken as unsigned, -1 is 4294967295, which fits the result and still lies inside the file.
    EXPECT_EQ(m_files.seek(reader.value(), SeekMethod::FromStart, -1).value(), 0xFFFFFFFFu)
        << "from the start the offset is unsigned";
    EXPECT_TRUE(m_files.close(reader.value()).ok());
}

}  // namespace
}  // namespace platform
