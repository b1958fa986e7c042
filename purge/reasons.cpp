// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/reasons.h"

namespace purge {
namespace {

using platform::FailureReason;
using platform::StorageKind;

// What follows the file system's name on the refusal screen.
std::string_view storage_reason(StorageKind kind) {
    switch (kind) {
        case StorageKind::CopyOnWrite:
            return " copies on write: an overwrite goes to new blocks, the old data stays.";
        case StorageKind::LogStructured:
            return " is log-structured: an overwrite is appended, the old data stays.";
        case StorageKind::Union:
            return ": an overwrite goes to a copy in the upper layer, the lower file stays.";
        case StorageKind::KernelData:
            return " holds kernel settings, not stored files: nothing to overwrite.";
        case StorageKind::JournalledData:
            return " with data=journal: every write is also kept in the journal.";
        case StorageKind::Unknown:
            break;
    }
    return {};
}

}  // namespace

std::string_view reason_text(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
        case FailureReason::WriteBitClear:
            return {};
        case FailureReason::OtherNames:
            return "It has other names (hard links): the overwrite would change them too.";
        case FailureReason::SharedBlocks:
            return "Its blocks are shared with another file: the overwrite would change it too.";
        case FailureReason::JournalledData:
            return "Its data is journalled: the journal keeps a copy.";
        case FailureReason::InlineData:
            return "Its data is stored inside its inode: the journal keeps a copy.";
        case FailureReason::TooLarge:
            return "It is 4 GiB or larger.";
        case FailureReason::Changed:
            return "It was changed or replaced since it was listed.";
        case FailureReason::Gone:
            return "It is gone since it was listed.";
        case FailureReason::Permission:
            return "Permission denied.";
        case FailureReason::Refused:
            return "The file system refused it (immutable, append-only or read-only).";
        case FailureReason::MountedOver:
            return "Another file is mounted over this name.";
        case FailureReason::NoSpace:
            return "No space left on the disk.";
        case FailureReason::IoError:
            return "Input/output error.";
    }
    return {};
}

std::string_view delete_reason_text(FailureReason reason) {
    switch (reason) {
        case FailureReason::Changed:
            return "It was renamed or exchanged while it was purged.";
        case FailureReason::OtherNames:
            return "It was given another name while it was purged.";
        default:
            return reason_text(reason);
    }
}

std::string_view reason_words(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
            return "access denied";
        case FailureReason::WriteBitClear:
            return "read-only";
        case FailureReason::OtherNames:
            return "hard links";
        case FailureReason::SharedBlocks:
            return "shared blocks";
        case FailureReason::JournalledData:
            return "data journalled";
        case FailureReason::InlineData:
            return "data inside the inode";
        case FailureReason::TooLarge:
            return "4 GiB or larger";
        case FailureReason::Changed:
            return "changed since listed";
        case FailureReason::Gone:
            return "gone since listed";
        case FailureReason::Permission:
            return "permission denied";
        case FailureReason::Refused:
            return "refused by the file system";
        case FailureReason::MountedOver:
            return "another file mounted over its name";
        case FailureReason::NoSpace:
            return "disk full";
        case FailureReason::IoError:
            return "input/output error";
    }
    return {};
}

std::string refusal_line(const platform::StorageRefusal& refusal) {
    if (refusal.kind == StorageKind::Unknown) {
        return "The file system of this directory cannot be told.";
    }
    return refusal.file_system + std::string(storage_reason(refusal.kind));
}

}  // namespace purge
