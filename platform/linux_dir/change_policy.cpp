// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/change_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/linux_dir/delete_rights.h"
#include "platform/linux_dir/journal_copies.h"
#include "platform/linux_dir/linux_directory.h"

namespace platform {
namespace {

// The largest file that the 32-bit offsets of the callers reach.
constexpr int64_t kLargestSize = 0xFFFFFFFF;

// The steps at which a check is asked, as a set.
class Steps {
  public:
    constexpr Steps(std::initializer_list<Asked> steps) {
        for (const Asked step : steps) m_bits |= bit(step);
    }
    constexpr bool has(Asked step) const { return (m_bits & bit(step)) != 0; }

  private:
    static constexpr unsigned bit(Asked step) { return 1U << static_cast<unsigned>(step); }
    unsigned m_bits = 0;
};

constexpr Steps kListed{Asked::ListedForWriting, Asked::ListedForDeleting};
constexpr Steps kWriteChecks{Asked::ListedForWriting, Asked::ListedForDeleting,
                             Asked::AttributeOfOwner, Asked::Attribute};

std::optional<HostFailure> when(bool refused, HostFailure reason) {
    return refused ? std::optional(reason) : std::nullopt;
}

std::optional<HostFailure> journal_copy_refusal(int fd,
                                                const std::optional<std::vector<Extent>>& extents) {
    switch (journal_copy(fd, extents)) {
        case JournalCopy::None:
            return std::nullopt;
        case JournalCopy::JournalledData:
            return HostFailure::JournalledData;
        case JournalCopy::InlineData:
            return HostFailure::InlineData;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HostFailure> LinuxDirectory::refusal(Asked asked, const Question& q) const {
    using Check = std::optional<HostFailure> (*)(const LinuxDirectory&, const Question&);
    struct Rule {
        Steps steps;
        Check check;
    };
    // In the order in which their reasons are told: the first refusal is the one given.
    static const Rule kRules[] = {
        // A regular file, the very one that the search returned under the name.
        {{Asked::ListedForWriting, Asked::ListedForDeleting, Asked::Looked,
          Asked::ReopenedForWriting, Asked::ReopenedForReading},
         [](const LinuxDirectory&, const Question& q) {
             return when(!S_ISREG(q.st.mode), HostFailure::Changed);
         }},
        {{Asked::ListedForWriting, Asked::ListedForDeleting, Asked::Looked,
          Asked::ReopenedForWriting, Asked::HeldForDeleting, Asked::ReopenedForReading},
         [](const LinuxDirectory&, const Question& q) {
             return when(q.st.id != q.seen, HostFailure::Changed);
         }},
        {kListed,
         [](const LinuxDirectory&, const Question& q) {
             return when(q.remake == Remake::UntoldWithinSecond, HostFailure::MayBeMadeAgain);
         }},
        // Writable, whoever runs the program: the read-only attribute
        // protects a file from root too.
        {{Asked::ListedForWriting, Asked::ListedForDeleting, Asked::AttributeOfOwner,
          Asked::Attribute, Asked::ReopenedForWriting},
         [](const LinuxDirectory&, const Question& q) {
             return when((q.st.mode & S_IWUSR) == 0, HostFailure::WriteBitClear);
         }},
        {kWriteChecks,
         [](const LinuxDirectory&, const Question& q) {
             return when(q.st.immutable, HostFailure::Immutable);
         }},
        {kWriteChecks,
         [](const LinuxDirectory&, const Question& q) {
             return when(q.st.append_only, HostFailure::AppendOnly);
         }},
        {{Asked::ListedForWriting, Asked::ListedForDeleting, Asked::Attribute},
         [](const LinuxDirectory& d, const Question& q) -> std::optional<HostFailure> {
             if (::faccessat(d.m_fd, q.name->c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) ==
                 0) {
                 return std::nullopt;
             }
             return host_failure(errno);
         }},
        // A file whose delete must fail is never overwritten.
        {kListed,
         [](const LinuxDirectory& d, const Question& q) { return delete_refusal(d.m_fd, q.st); }},
        {{Asked::ListedForWriting},
         [](const LinuxDirectory&, const Question& q) {
             return when(q.st.size > kLargestSize, HostFailure::TooLarge);
         }},
        // A write must change nothing but this one file: no other name (a
        // name linked meanwhile counts as much as one that was there), no
        // block of another file, no copy kept elsewhere.
        {{Asked::ListedForWriting, Asked::Looked, Asked::ReopenedForWriting},
         [](const LinuxDirectory&, const Question& q) {
             return when(q.st.links > 1, HostFailure::OtherNames);
         }},
        {{Asked::Looked},
         [](const LinuxDirectory& d, const Question& q) {
             return when(d.mounted_over_name(Opened{q.fd, q.st}), HostFailure::MountedOver);
         }},
        {{Asked::Looked},
         [](const LinuxDirectory&, const Question& q) {
             return when(block_sharing(*q.extents) == BlockSharing::Shared,
                         HostFailure::SharedBlocks);
         }},
        {{Asked::Looked},
         [](const LinuxDirectory& d, const Question& q) {
             return when(active_swap_file(q.st, d.proc_swaps()), HostFailure::SwapFile);
         }},
        {{Asked::Looked},
         [](const LinuxDirectory&, const Question& q) {
             return journal_copy_refusal(q.fd, *q.extents);
         }},
    };
    for (const Rule& rule : kRules) {
        if (!rule.steps.has(asked)) continue;
        if (const std::optional<HostFailure> refused = rule.check(*this, q)) return refused;
    }
    return std::nullopt;
}

}  // namespace platform
