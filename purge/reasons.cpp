// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/reasons.h"

#include "platform/pc/host_text.h"

namespace purge {
namespace {

using platform::FailureReason;
using platform::StorageKind;

// What follows the file system's name on the refusal screen.
std::string_view storage_reason(StorageKind kind) {
    // The cases with a sentence describe what the directory's own file system does. Each text
    // starts with its own space or colon because refusal_line appends it straight to the name. A
    // file system named "btrfs" gives "btrfs copies on write: an overwrite goes to new blocks, the
    // old data stays."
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
        // These kinds have no sentence of this form. refusal_line answers Unknown itself and takes
        // SnapshotOrigin, Snapshot and SectorTranslation from layer_line before it comes here.
        case StorageKind::Unknown:
        case StorageKind::SnapshotOrigin:
        case StorageKind::Snapshot:
        case StorageKind::SectorTranslation:
        case StorageKind::SharedFile:
            break;
    }
    return {};
}

// What follows the name of a file system that holds the storage of this one.
std::string_view lower_reason(StorageKind kind) {
    // Each text goes on with a sentence that named_line has begun, so it starts with a comma and
    // ends with the full stop. Its length takes room from the name between the two parts.
    switch (kind) {
        case StorageKind::CopyOnWrite:
            return ", which copies on write.";
        case StorageKind::LogStructured:
            return ", which is log-structured.";
        case StorageKind::Union:
            return ", which is a union of layers.";
        case StorageKind::KernelData:
            return ", which holds kernel settings.";
        case StorageKind::JournalledData:
            return ", which journals its data.";
        // Unknown needs a text here, unlike in storage_reason: refusal_line returns through its
        // layer switch before it reaches its own test for Unknown.
        case StorageKind::Unknown:
            return ", which cannot be told.";
        case StorageKind::SnapshotOrigin:
            return ", which lies on a snapshot origin.";
        case StorageKind::Snapshot:
            return ", which lies on a snapshot.";
        case StorageKind::SectorTranslation:
            return ", which lies on pmem in sector mode.";
        case StorageKind::SharedFile:
            return ", which lies in a file of shared blocks.";
    }
    return {};
}

// A block device below the file system that keeps the old data.
std::string_view layer_line(StorageKind kind) {
    // Only kinds that concern the device get a sentence, and it needs no file system name. For the
    // others the empty result is the signal that sends refusal_line on to storage_reason.
    switch (kind) {
        case StorageKind::SnapshotOrigin:
            return "The file system lies on a snapshot origin: its snapshot keeps the old data.";
        case StorageKind::Snapshot:
            return "The file system lies on a snapshot: its origin keeps the old data.";
        case StorageKind::SectorTranslation:
            return "The file system lies on pmem in sector mode: each write goes to a free block.";
        default:
            break;
    }
    return {};
}

// Only the name in the middle is fitted to the row; the fixed parts before and after it always
// appear whole, so the reason itself is never cut.
std::string named_line(std::string_view before, const std::string& file_system,
                       std::string_view after) {
    constexpr std::size_t kRowText = 79;
    // The subtraction is unsigned, so the fixed parts together must not exceed 79 characters, or
    // the room would wrap round to a huge number. "FUSE passes its files on to " (28) with ",
    // which copies on write." (24) leaves 27 for the name. The tightest pair that refusal_line
    // passes is a loop file on pmem in sector mode: 34 + 36 leaves 9. Check this sum when a text
    // grows longer.
    const std::size_t room = kRowText - before.size() - after.size();
    return std::string(before) + platform::host_text::fit_width(file_system, room) +
           std::string(after);
}

// What a reason says under a notice ("" where the notice itself says all),
// and in a few words in the run's record: one case, both texts.
struct ReasonTexts {
    // Both views point at string literals, so they stay valid after the struct is gone and callers
    // may keep them.
    std::string_view line;
    std::string_view words;
};

// Supplies the screen and the record, directly for a refusal and through delete_texts for a failed
// delete. A change to a text here therefore also shows after a failed delete, unless delete_texts
// has its own case for that kind.
ReasonTexts texts(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
            // The line is empty, but the words are not: the record must still name a cause.
            // WriteBitClear and KeptByAnotherName follow the same rule.
            return {"", "access denied"};
        case FailureReason::WriteBitClear:
            return {"", "read-only"};
        // Hard links are several names for one inode, so writing through one name changes the data
        // seen through all of them.
        case FailureReason::OtherNames:
            return {"It has other names (hard links): the overwrite would change them too.",
                    "hard links"};
        case FailureReason::SharedBlocks:
            return {"Its blocks are shared with another file: the overwrite would change it too.",
                    "shared blocks"};
        case FailureReason::JournalledData:
            return {"Its data is journalled: the journal keeps a copy.", "data journalled"};
        case FailureReason::InlineData:
            return {"Its data is stored inside its inode: the journal keeps a copy.",
                    "data inside the inode"};
        // The limit itself is already too large: 4 GiB is 4,294,967,296 bytes, one more than the
        // largest 32-bit size.
        case FailureReason::TooLarge:
            return {"It is 4 GiB or larger.", "4 GiB or larger"};
        case FailureReason::Changed:
            return {"It was changed or replaced since it was listed.", "changed since listed"};
        case FailureReason::Gone:
            return {"It is gone since it was listed.", "gone since listed"};
        case FailureReason::Permission:
            return {"Permission denied.", "permission denied"};
        // The general form of a refusal, with the possible causes listed. Immutable and AppendOnly
        // below name one cause each.
        case FailureReason::Refused:
            return {"The file system refused it (immutable, append-only or read-only).",
                    "refused by the file system"};
        case FailureReason::MountedOver:
            return {"Another file is mounted over this name.",
                    "another file mounted over its name"};
        case FailureReason::NoSpace:
            return {"No space left on the disk.", "disk full"};
        case FailureReason::IoError:
            return {"Input/output error.", "input/output error"};
        case FailureReason::KeptByAnotherName:
            return {"", "given another name meanwhile"};
        case FailureReason::NoPrivateDirectory:
            return {"Others may write this directory, and it allows no private one for the delete.",
                    "no private directory for the delete"};
        case FailureReason::StickyDirectory:
            return {"The directory is sticky: only its owner or the file's may delete the name.",
                    "sticky directory, neither it nor the file the user's"};
        case FailureReason::DirectoryDenied:
            return {"The directory's rights keep you from deleting its name.",
                    "directory not writable"};
        case FailureReason::DirectoryFixed:
            return {"The directory is immutable or append-only: its name cannot be deleted.",
                    "directory immutable or append-only"};
        case FailureReason::ProgramRunning:
            return {"A program is running from it.", "a program runs from it"};
        case FailureReason::SwapFile:
            return {"It is an active swap file.", "active swap file"};
        case FailureReason::Immutable:
            return {"It is immutable.", "immutable"};
        case FailureReason::AppendOnly:
            return {"It is append-only.", "append-only"};
        case FailureReason::MayBeMadeAgain:
            return {"It may have been made again since it was listed.",
                    "may have been made again since listed"};
        case FailureReason::OpenElsewhere:
            return {"It is open in another program.", "open in another program"};
        case FailureReason::LockedElsewhere:
            return {"Another program holds a lock on it.", "locked by another program"};
    }
    // A value without a case gives two empty texts, which on the screen looks the same as a notice
    // that says all.
    return {};
}

// After an overwrite whose delete failed: a name that no longer leads to
// the file just overwritten was moved by someone meanwhile.
ReasonTexts delete_texts(FailureReason reason) {
    // Only kinds whose meaning shifts once the overwrite is done have a case here. Before it,
    // Changed and Gone look back to the time of listing; now they tell of something that happened
    // during the purge.
    switch (reason) {
        case FailureReason::Changed:
            return {"It was renamed or exchanged while it was purged.",
                    "renamed or exchanged meanwhile"};
        case FailureReason::Gone:
            return {"It was renamed or deleted while it was purged.",
                    "renamed or deleted meanwhile"};
        // The data has been overwritten by now, so the full disk stops only the making of the
        // directory, and the general "disk full" would mislead.
        case FailureReason::NoSpace:
            return {"No room on the disk for the private directory that the delete goes through.",
                    "no room for the private directory of the delete"};
        // All other kinds read the same before and after the overwrite, so their texts stay in one
        // place.
        default:
            return texts(reason);
    }
}

}  // namespace

// May be empty, so a caller that prints a row for it has to allow for that.
std::string_view reason_text(FailureReason reason) {
    return texts(reason).line;
}

// For Changed this gives "It was renamed or exchanged while it was purged.", where reason_text
// gives "It was changed or replaced since it was listed."
std::string_view delete_reason_text(FailureReason reason) {
    return delete_texts(reason).line;
}

// Gone gives "renamed or deleted meanwhile" here, while Permission falls through to the same
// "permission denied" as reason_words.
std::string_view delete_reason_words(FailureReason reason) {
    return delete_texts(reason).words;
}

// Comes from the same case as the line of reason_text, so the record and the screen name the same
// cause.
std::string_view reason_words(FailureReason reason) {
    return texts(reason).words;
}

// Goes from the most particular answer to the most general: storage below the file system first,
// then a kind that cannot be told, then a block device, and last the file system's own way of
// writing. Each step returns, so the order decides which sentence is shown.
std::string refusal_line(const platform::StorageRefusal& refusal) {
    using platform::StorageLayer;
    // Has to come before the switch, which would build a sentence around the file system's name.
    // Both tests are needed: SharedFile under a FUSE source still takes the named form below.
    if (refusal.kind == StorageKind::SharedFile && refusal.layer == StorageLayer::LoopFile) {
        return "The file system lies in a file whose blocks are shared with another file.";
    }
    switch (refusal.layer) {
        case StorageLayer::LoopFile:
            return named_line("The file system lies in a file on ", refusal.file_system,
                              lower_reason(refusal.kind));
        case StorageLayer::FuseSource:
            return named_line("FUSE passes its files on to ", refusal.file_system,
                              lower_reason(refusal.kind));
        // The refusal is about the directory's own file system, so the steps after the switch
        // choose the sentence.
        case StorageLayer::Directory:
            break;
    }
    // Without this test the last line would give the bare name, as storage_reason has no text for
    // Unknown.
    if (refusal.kind == StorageKind::Unknown) {
        return "The file system of this directory cannot be told.";
    }
    if (const std::string_view line = layer_line(refusal.kind); !line.empty()) {
        return std::string(line);
    }
    return refusal.file_system + std::string(storage_reason(refusal.kind));
}

std::string_view unproven_words(platform::Unproven why) {
    using platform::Unproven;
    // Each text is a fragment without a capital or full stop, to be set into a longer line of the
    // record. A value without a case gives an empty view.
    switch (why) {
        case Unproven::DeviceAccess:
            return "no access to the disk's device";
        case Unproven::UnseenStorage:
            return "network or FUSE storage";
        case Unproven::UnseenLoopFile:
            return "the file system lies in a file whose storage is out of sight";
        case Unproven::ThinVolume:
            return "a thin volume, whose snapshots cannot be seen";
        case Unproven::Encrypted:
            return "encrypted files: the disk holds their ciphertext";
        case Unproven::Encoded:
            return "compressed or encoded extents";
        case Unproven::PlaceUnknown:
            return "extents whose place was unknown";
        case Unproven::NotDeviceOffsets:
            return "the file system's addresses are not places on the disk";
        case Unproven::ReadError:
            return "the disk could not be read back";
        case Unproven::OpensUnseen:
            return "another program's opens could go unseen";
    }
    return {};
}

}  // namespace purge
