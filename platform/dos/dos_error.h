// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

// What the DOS file services answer: the error code of INT 21h and the
// extended error's reason, and the results that carry them.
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

// Why a call failed, beyond its DOS error code (which says AccessDenied for
// most of these): what function 59h would add.
enum class FailureReason {
    None,
    WriteBitClear,   // the read-only attribute
    OtherNames,      // more than one name (hard links)
    SharedBlocks,    // blocks shared with another file (reflinks)
    JournalledData,  // the file's journal flag: the journal keeps a copy of its data
    InlineData,      // contents stored inside the inode, which the journal copies
    TooLarge,        // 4 GiB or more
    Changed,         // changed or replaced since a search returned it
    Gone,            // no longer there
    Permission,      // the host's access rights
    Refused,         // the file system said no (immutable, append-only, read-only)
    MountedOver,     // another file is mounted over the name
    NoSpace,
    IoError,
    KeptByAnotherName,   // its name deleted, but another that it was given meanwhile keeps it
    NoPrivateDirectory,  // others may write the directory, and it gives no directory of
                         // the program's own to delete through
    StickyDirectory,     // a sticky directory where neither it nor the file is the user's
    DirectoryDenied,     // the directory's rights keep the user from deleting names
    DirectoryFixed,      // the directory is immutable or append-only
    ProgramRunning,      // a program runs from the file (ETXTBSY)
    SwapFile,            // an active swap file
    Immutable,           // the file's immutable attribute
    AppendOnly,          // the file's append-only attribute
    MayBeMadeAgain,      // nothing tells it from a file made again since the listing
    OpenElsewhere,       // another program has it open
    LockedElsewhere,     // another program holds a lock on it
};

// The carry flag set: the error code, with the reason where the host knows one.
struct DosFailure {
    DosError error;
    FailureReason reason = FailureReason::None;
};

// A DOS call's outcome: a value with the carry flag clear, or a failure.
// It holds exactly one of them, whatever the build: there is no way to make
// one that holds neither.
template <class T>
class [[nodiscard]] DosResult {
  public:
    static DosResult success(T v) { return DosResult(std::move(v)); }
    static DosResult failure(DosError e, FailureReason why = FailureReason::None) {
        return DosResult(DosFailure{e, why});
    }

    bool ok() const { return std::holds_alternative<T>(m_outcome); }
    // The value of a success; asked of a failure, it throws std::bad_variant_access.
    const T& value() const { return std::get<T>(m_outcome); }
    T value_or(T fallback) const { return ok() ? value() : fallback; }
    DosError error() const { return ok() ? DosError::None : std::get<DosFailure>(m_outcome).error; }
    FailureReason reason() const {
        return ok() ? FailureReason::None : std::get<DosFailure>(m_outcome).reason;
    }

  private:
    explicit DosResult(T v) : m_outcome(std::in_place_index<0>, std::move(v)) {}
    explicit DosResult(DosFailure f) : m_outcome(std::in_place_index<1>, f) {}

    std::variant<T, DosFailure> m_outcome;
};

// The outcome of a call that returns nothing but the carry flag.
struct [[nodiscard]] DosStatus {
    DosError error = DosError::None;
    FailureReason reason = FailureReason::None;
    bool ok() const { return error == DosError::None; }
};

}  // namespace platform
