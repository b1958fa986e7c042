// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "purge/purge_file.h"
#include "shell/program.h"

// What the purges of a run did, told outside the emulated screen: the
// record that the host leaves on the normal screen when the program ends,
// one line for each purge command, and the names that the interruption
// note gives. Nothing is written anywhere else.
namespace purge {

// A target's file as the record names it, in UTF-8 as the screen would
// show it: its 8.3 name without the blanks that pad it, and its Linux name,
// empty when that is the same.
struct TargetNames {
    std::string dos;
    std::string linux_name;
};
TargetNames target_names(shell::Program& program, std::string_view name);

// Adds the line of a purge command that the file system refused, with its
// reason, to the run's record.
void keep_refusal_record(shell::Program& program, std::string_view reason);

// The line of one purge command in the run's record, kept up to date after
// each target, so that a signal that ends the program leaves it too. It
// counts the purged files into the purge scratch's purged count.
class PurgeRecord {
  public:
    // The targets counted at the confirmation, and those that the target
    // list had no room for.
    PurgeRecord(shell::Program& program, uint32_t targets, uint32_t left_out);

    // Around the purge of the named file; several can be begun at once, and
    // each of the others ends the earliest begun.
    void begin_file(std::string_view name);
    // The file begun last is not under way after all: not yet reached.
    void withdraw_last_begun();
    void end_file(FileOutcome outcome);
    // Its purge failed, and ends the command.
    void end_with_failure(platform::FailureReason reason);
    // Overwritten, or not even that, and closed without a delete: the
    // failure of a file before it ended the command.
    void end_cut_short(FileOutcome outcome);
    // Begun but never touched (not opened, or refused) when a failure
    // before it ended the command: not reached, as it would not have been.
    void end_unreached();
    // What clearing the journal of the deleted files' names did.
    void note_journal(platform::JournalClearing clearing);

    // The row under the completion notice: how many of the purged files
    // were read back from the disk, or why none was; "" where none was purged.
    std::string verification_row() const;

    // Files purged so far, as the purge scratch's purged count holds them.
    uint32_t purged() const;
    uint32_t targets() const { return m_targets; }

  private:
    void take_current();
    void note_not_purged(const std::string& why);
    void note_verification(const platform::Verification& verification);
    std::string verification_words() const;
    void publish();
    std::string line() const;

    shell::Program& m_program;
    std::string m_earlier;
    std::string m_place;
    uint32_t m_targets;
    uint32_t m_left_out;
    TargetNames m_current;
    std::deque<TargetNames> m_in_flight;
    uint32_t m_not_purged = 0;
    std::vector<std::string> m_purged_names;
    std::vector<std::string> m_not_purged_names;
    uint32_t m_verified = 0;
    std::optional<platform::Unproven> m_unproven;  // the first purged file's that was not verified
    std::string m_other_tail;  // the first purged file whose last block holds other data
    std::string m_journal;
};

}  // namespace purge
