// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/host_reasons.h"

namespace platform {

// Translates kinds of failure of the host directory into the reasons that go with a DOS error. The
// switch pairs each kind it lists with the reason of the same name, while the optional overload
// hands a present kind to the switch and turns an absent one into None. Neither function keeps any
// state.
FailureReason dos_reason(HostFailure failure) {
    // There is no default label, so a compiler that checks enum switches can point out a kind that
    // has no case.
    switch (failure) {
        case HostFailure::WriteBitClear:
            return FailureReason::WriteBitClear;
        case HostFailure::OtherNames:
            return FailureReason::OtherNames;
        case HostFailure::SharedBlocks:
            return FailureReason::SharedBlocks;
        case HostFailure::JournalledData:
            return FailureReason::JournalledData;
        case HostFailure::InlineData:
            return FailureReason::InlineData;
        case HostFailure::TooLarge:
            return FailureReason::TooLarge;
        case HostFailure::Changed:
            return FailureReason::Changed;
        case HostFailure::Gone:
            return FailureReason::Gone;
        case HostFailure::Permission:
            return FailureReason::Permission;
        case HostFailure::Refused:
            return FailureReason::Refused;
        case HostFailure::MountedOver:
            return FailureReason::MountedOver;
        case HostFailure::NoSpace:
            return FailureReason::NoSpace;
        case HostFailure::IoError:
            return FailureReason::IoError;
        case HostFailure::KeptByAnotherName:
            return FailureReason::KeptByAnotherName;
        case HostFailure::NoPrivateDirectory:
            return FailureReason::NoPrivateDirectory;
        case HostFailure::StickyDirectory:
            return FailureReason::StickyDirectory;
        case HostFailure::DirectoryDenied:
            return FailureReason::DirectoryDenied;
        case HostFailure::DirectoryFixed:
            return FailureReason::DirectoryFixed;
        case HostFailure::ProgramRunning:
            return FailureReason::ProgramRunning;
        case HostFailure::SwapFile:
            return FailureReason::SwapFile;
        case HostFailure::Immutable:
            return FailureReason::Immutable;
        case HostFailure::AppendOnly:
            return FailureReason::AppendOnly;
        case HostFailure::MayBeMadeAgain:
            return FailureReason::MayBeMadeAgain;
    }
    // Reached only by a value that no case names; without this return the function would run off
    // its end, which is undefined behaviour.
    return FailureReason::None;
}

FailureReason dos_reason(std::optional<HostFailure> failure) {
    // The dereferenced value is a plain HostFailure, an exact match for the other overload, so
    // this call does not recurse.
    return failure ? dos_reason(*failure) : FailureReason::None;
}

}  // namespace platform
