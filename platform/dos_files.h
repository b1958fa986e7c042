#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// DOS error codes as INT 21h returns them in AX with the carry flag set.
enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 0x01,
    FileNotFound = 0x02,
    PathNotFound = 0x03,
    TooManyOpenFiles = 0x04,
    AccessDenied = 0x05,
    InvalidHandle = 0x06,
    InvalidAccessCode = 0x0C,
    NoMoreFiles = 0x12,
    WriteFault = 0x1D,
    ReadFault = 0x1E,
};

// A DOS call's outcome: a value with the carry flag clear, or an error code.
template <class T>
struct DosResult {
    std::optional<T> value;
    DosError error = DosError::None;

    bool ok() const { return value.has_value(); }
    static DosResult success(T v) { return {std::move(v), DosError::None}; }
    static DosResult failure(DosError e) { return {std::nullopt, e}; }
};

struct DosStatus {
    DosError error = DosError::None;
    bool ok() const { return error == DosError::None; }
};

// Search attribute bits and the attribute byte of a found file.
namespace file_attribute {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace file_attribute

// Layout of the disk transfer area that find first and find next fill.
namespace dta {
constexpr std::size_t kSize = 43;
constexpr std::size_t kAttribute = 0x15;
constexpr std::size_t kTime = 0x16;
constexpr std::size_t kDate = 0x18;
constexpr std::size_t kSize32 = 0x1A;
constexpr std::size_t kName = 0x1E;  // zero-terminated NAME.EXT, 13 bytes with the zero
}  // namespace dta

// Access codes of function 3Dh (low bits: access, bits 4-6: sharing mode).
namespace open_mode {
constexpr uint8_t kReadOnly = 0x00;
constexpr uint8_t kReadWriteDenyNone = 0x42;
}  // namespace open_mode

enum class SeekMethod : uint8_t { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

struct FileDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
};

// The file layer's operations where a test can inject a fault that a real
// disk would rarely produce.
enum class FileOp { Read, Write, Commit };
enum class FaultKind {
    Fail,   // the call fails (carry set)
    Short,  // a read or write moves only half of the bytes asked for
};

// The DOS file services over one POSIX directory, the current directory at
// the time the object is made: every call is relative to that directory
// handle, and no name given here is ever used as a host path.
class DosFiles {
public:
    // Opens the process's current directory.
    DosFiles();
    // Opens the given host directory (tests).
    explicit DosFiles(const std::string& host_directory);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Functions 4Eh and 4Fh: the result goes into the caller's disk transfer area.
    DosStatus find_first(std::string_view pattern, uint8_t attribute_mask, std::span<uint8_t> dta);
    DosStatus find_next(std::span<uint8_t> dta);

    // Functions 3Dh, 3Fh, 40h, 42h, 3Eh, 41h, 5700h, 68h.
    DosResult<uint16_t> open(std::string_view name, uint8_t access_code);
    DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> buffer);
    DosResult<uint16_t> write(uint16_t handle, std::span<const uint8_t> buffer);
    DosResult<uint32_t> seek(uint16_t handle, SeekMethod method, int32_t offset);
    DosStatus close(uint16_t handle);
    DosStatus remove(std::string_view name);
    DosResult<FileDateTime> get_date_time(uint16_t handle);
    DosStatus commit(uint16_t handle);

    // Functions 19h and 47h: drive C:, and the host path below the root with
    // backslashes, without drive or leading backslash, at most 63 characters.
    uint8_t current_drive() const { return 2; }
    std::string current_directory() const;

    // Makes the nth call (1-based, counted from now) of an operation fault.
    void inject_fault(FileOp op, int nth_call, FaultKind kind);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
