// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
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

    // Around the purge of the named file. end_file also clears the
    // interruption note.
    void begin_file(std::string_view name);
    void end_file(FileOutcome outcome);
    // The purge of the current file failed, and ends the command.
    void end_with_failure(platform::FailureReason reason);
    // What clearing the journal of the deleted files' names did.
    void note_journal(platform::JournalClearing clearing);

    // The row under the completion notice: how many of the purged files
    // were read back from the disk, or why none was; "" where none was purged.
    std::string verification_row() const;

    // Files purged so far, as the purge scratch's purged count holds them.
    uint32_t purged() const;
    uint32_t targets() const { return m_targets; }

  private:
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
    bool m_in_file = false;
    uint32_t m_not_purged = 0;
    std::vector<std::string> m_purged_names;
    std::vector<std::string> m_not_purged_names;
    uint32_t m_verified = 0;
    std::optional<platform::Unproven> m_unproven;  // the first purged file's that was not verified
    std::string m_other_tail;  // the first purged file whose last block holds other data
    std::string m_journal;
};

}  // namespace purge
