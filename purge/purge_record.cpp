// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_record.h"

#include <string_view>

#include "console/console.h"
#include "platform/pc/host_text.h"
#include "purge/purge_scratch.h"
#include "purge/reasons.h"
#include "purge/target_naming.h"

namespace purge {
namespace {

using platform::FailureReason;

// Names given in each part of a line; the rest are counted.
constexpr std::size_t kMostNames = 10;

// Words for the parentheses after the file's name in the record. The reason matters to a refusal
// and a failed delete, the verification to a mismatch. A purged file gives an empty text, and
// end_file does not ask for one.
std::string why_not_purged(FileOutcome outcome) {
    switch (outcome.fate) {
        case FileFate::Purged:
            break;
        case FileFate::Refused:
            return std::string(reason_words(outcome.reason));
        case FileFate::NotDeleted:
            return "overwritten, not deleted: " + std::string(delete_reason_words(outcome.reason));
        case FileFate::BlocksMoved:
            return "deleted, but its blocks were moved: the old contents may remain";
        case FileFate::GivenAnotherName:
            return "overwritten, its name deleted, but another name given meanwhile keeps it";
        case FileFate::OpenedMeanwhile:
            return "overwritten and deleted, but another program opened it meanwhile";
        case FileFate::Mismatch:
            return "overwritten, NOT deleted: the disk does not hold the overwrite from byte " +
                   console::with_commas(outcome.verification.first_difference) + " on";
        case FileFate::CutShort:
            return "overwritten, not deleted: the failure of a file before it ended the purge";
        case FileFate::CutShortInOverwrite:
            return "partly overwritten, not deleted: the failure of a file before it ended the "
                   "purge";
    }
    return {};
}

std::string_view journal_words(platform::JournalClearing clearing) {
    using platform::JournalClearing;
    switch (clearing) {
        case JournalClearing::Cleared:
            return "names cleared from the journal";
        case JournalClearing::NoJournal:
            break;
        case JournalClearing::NoCapability:
            return "the journal may still hold the names: clearing it needs CAP_SYS_ADMIN";
        case JournalClearing::Unsupported:
            return "the journal may still hold the names: it cannot be cleared here";
        case JournalClearing::Failed:
            return "the journal may still hold the names: clearing it failed";
    }
    return {};
}

// By way of CP437, so that the record shows the characters that the emulated screen would.
std::string shown_utf8(std::string_view host_text) {
    return platform::host_text::utf8_from_cp437(platform::host_text::shown_cp437(host_text));
}

std::string files(uint32_t count) {
    return console::with_commas(count) + (count == 1 ? " file" : " files");
}

std::string name_list(const std::vector<std::string>& names, uint32_t count) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    // count is the total, names at most its first kMostNames: with 12 files and 10 names, 2 are
    // left to be counted. The count must not be below the number of names, or the unsigned
    // difference wraps.
    return list + more_names_text(count - names.size());
}

std::string entry(const TargetNames& names) {
    if (names.linux_name.empty()) return names.dos;
    return names.dos + " (" + names.linux_name + ")";
}

// The directory, and the storage under it as judged: what the claims of
// the line rest on.
std::string place_words(shell::Program& program) {
    const platform::DosFiles& files = program.machine.files();
    std::string words = shown_utf8(files.host_directory());
    if (!files.storage_chain().empty()) words += " (" + shown_utf8(files.storage_chain()) + ")";
    return words;
}

}  // namespace

TargetNames target_names(shell::Program& program, std::string_view name) {
    std::string_view dos = name;
    while (!dos.empty() && dos.back() == ' ') dos.remove_suffix(1);
    TargetNames names{std::string(dos), {}};
    if (const std::optional<std::string> long_name = program.machine.files().long_name(name)) {
        names.linux_name = platform::host_text::utf8_from_cp437(*long_name);
        if (names.linux_name == names.dos) names.linux_name.clear();
    }
    return names;
}

void keep_refusal_record(shell::Program& program, std::string_view reason) {
    shell::ProgramState& state = program.state;
    // Appended to the run's record directly. A PurgeRecord made before this would drop the line at
    // its next publish(), which builds the record anew from the text it kept at its construction.
    state.purge_record +=
        "klento: in " + place_words(program) + " purged nothing: " + std::string(reason) + "\n";
    program.machine.host().keep_record(state.purge_record);
}

PurgeRecord::PurgeRecord(shell::Program& program, uint32_t targets, uint32_t left_out)
    : m_program(program),
      m_earlier(program.state.purge_record),
      m_place(place_words(program)),
      m_targets(targets),
      m_left_out(left_out) {}

void PurgeRecord::begin_file(std::string_view name) {
    // The names are looked up now and kept, so that the line can still give them once the file is
    // deleted.
    m_in_flight.push_back(target_names(m_program, name));
    publish();
}

void PurgeRecord::withdraw_last_begun() {
    // Takes the back of the queue, so it must come before another begin_file. The file then counts
    // as not reached in line() until it is begun again.
    m_in_flight.pop_back();
    publish();
}

// Moves the earliest begun file out of the queue, which must not be empty, into m_current, from
// which the callers take its names. It does not publish: until the caller has counted the file,
// line() would take it as not reached.
void PurgeRecord::take_current() {
    m_current = std::move(m_in_flight.front());
    m_in_flight.pop_front();
}

void PurgeRecord::end_file(FileOutcome outcome) {
    take_current();
    if (outcome.fate != FileFate::Purged) {
        note_not_purged(why_not_purged(outcome));
        return;
    }
    // The count comes before the publish, since line() sets the verified files against it;
    // FlightNote reads the same count.
    ++purge_scratch(m_program).purged_count;
    if (m_purged_names.size() < kMostNames) m_purged_names.push_back(entry(m_current));
    note_verification(outcome.verification);
    publish();
}

void PurgeRecord::note_verification(const platform::Verification& verification) {
    if (verification.proof == platform::Proof::Verified) {
        ++m_verified;
    } else if (!m_unproven) {
        m_unproven = verification.reason;
    }
    if (verification.tail_holds_other && m_other_tail.empty()) m_other_tail = entry(m_current);
}

void PurgeRecord::note_journal(platform::JournalClearing clearing) {
    m_journal = journal_words(clearing);
    publish();
}

std::string PurgeRecord::verification_words() const {
    const uint32_t purged_count = purged();
    const std::string unproven = m_unproven ? std::string(unproven_words(*m_unproven)) : "";
    if (m_verified == 0) return "not verified: " + unproven;
    std::string text =
        "verified on the disk: " + console::with_commas(m_verified) + " of " + files(purged_count);
    // With 3 of 5 verified, the text is "verified on the disk: 3 of 5 files, not the others: " and
    // the kept reason; with 5 of 5 it ends at the count.
    if (m_verified != purged_count) text += ", not the others: " + unproven;
    return text;
}

std::string PurgeRecord::verification_row() const {
    const uint32_t purged_count = purged();
    if (purged_count == 0) return "";
    // With none verified a reason has been kept: end_file passes each file it counts to
    // note_verification, which either adds to m_verified or sees to it that m_unproven is set.
    if (m_verified == 0) return "Not verified: " + std::string(unproven_words(*m_unproven)) + ".";
    return "Verified on the disk: " + console::with_commas(m_verified) + " of " +
           files(purged_count) + ".";
}

void PurgeRecord::end_cut_short(FileOutcome outcome) {
    take_current();
    note_not_purged(why_not_purged(outcome));
}

// Adds to no count, so the file leaves the queue and the subtraction in line() makes it one of
// those not reached.
void PurgeRecord::end_unreached() {
    take_current();
    publish();
}

void PurgeRecord::end_with_failure(FailureReason reason) {
    take_current();
    std::string why = "failed, left in place";
    if (reason != FailureReason::None) why.append(": ").append(reason_words(reason));
    note_not_purged(why);
}

void PurgeRecord::note_not_purged(const std::string& why) {
    ++m_not_purged;
    if (m_not_purged_names.size() < kMostNames) {
        // The Linux name and the reason share one pair of parentheses, unlike in entry():
        // "NOTES.TXT (notes.txt, failed, left in place)".
        std::string entry = m_current.dos + " (";
        if (!m_current.linux_name.empty()) entry += m_current.linux_name + ", ";
        m_not_purged_names.push_back(entry + why + ")");
    }
    publish();
}

void PurgeRecord::publish() {
    shell::ProgramState& state = m_program.state;
    // The command's line is built anew each time and replaces its former state, while the earlier
    // lines in m_earlier stay before it.
    state.purge_record = m_earlier + line() + "\n";
    m_program.machine.host().keep_record(state.purge_record);
}

uint32_t PurgeRecord::purged() const {
    return purge_scratch(m_program).purged_count;
}

std::string PurgeRecord::line() const {
    const uint32_t purged_count = purged();
    std::string text = "klento: in " + m_place + " purged " + files(purged_count);
    if (purged_count != 0) {
        text += ": " + name_list(m_purged_names, purged_count) + "; " + verification_words();
    }
    if (!m_other_tail.empty()) {
        text += "; past the end of " + m_other_tail + ", its last block holds other data";
    }
    if (m_not_purged != 0) {
        text += "; not purged " + files(m_not_purged) + ": " +
                name_list(m_not_purged_names, m_not_purged);
    }
    // Only a signal that ends the program leaves the line of a file begun.
    if (!m_in_flight.empty()) {
        text += "; interrupted while purging ";
        for (const TargetNames& names : m_in_flight) {
            if (&names != &m_in_flight.front()) text += ", ";
            text += entry(names);
        }
    }
    const auto in_flight = static_cast<uint32_t>(m_in_flight.size());
    // What is neither purged, nor counted as not purged, nor in flight has not been reached: of 10
    // targets with 3 purged, 1 not purged and 2 in flight, 4. The numbers are unsigned, so a file
    // counted in two of these groups could make the difference wrap to a huge number.
    const uint32_t not_reached = m_targets - purged_count - m_not_purged - in_flight;
    if (not_reached != 0) text += "; " + files(not_reached) + " not reached";
    // These are not among m_targets, so they do not enter the subtraction above.
    if (m_left_out != 0) text += "; " + files(m_left_out) + " more matching left untouched";
    if (!m_journal.empty()) text += "; " + m_journal;
    return text;
}

}  // namespace purge
