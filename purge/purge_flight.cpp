// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_flight.h"

namespace purge {
namespace {

// Files in flight at most. On 2000 files of 4 KiB on an ext4 disk, 2, 4
// and 8 gained alike, about 1.45 times against one at a time: what is left
// is each file's own work between its commits. 4 keeps room for when that
// costs less; each holds one of the 15 DOS handles and a commit's thread.
constexpr std::size_t kFilesInFlight = 4;
// A longer file waits for those before it: its overwrite takes long enough
// to show its progress row, which must come after their notices, and its
// commit has little to gain from company.
constexpr uint32_t kAloneBytes = 1024 * 1024;

bool names_deleted(FileFate fate) {
    switch (fate) {
        case FileFate::Refused:
        case FileFate::NotDeleted:
        case FileFate::Mismatch:
        case FileFate::CutShort:
        case FileFate::CutShortInOverwrite:
            return false;
        case FileFate::Purged:
        case FileFate::BlocksMoved:
        case FileFate::GivenAnotherName:
        case FileFate::OpenedMeanwhile:
            return true;
    }
    return false;
}

}  // namespace

PurgeFlight::PurgeFlight(shell::Program& program, PurgeRecord& record)
    : m_program(program), m_record(record), m_note(program) {}

void PurgeFlight::purge(std::string_view name) {
    m_record.begin_file(name);
    m_files.push_back({std::make_unique<FilePurge>(m_program, m_note, name)});
    FilePurge& file = *m_files.back().file;
    file.open();
    m_files.back().ask_again = file.stage() == FilePurge::Stage::Refused && m_files.size() > 1;
    // Until its turn, a refused file is untouched: a signal meanwhile must
    // not name it among the files being purged.
    if (m_files.back().ask_again) m_record.withdraw_last_begun();
    if (file.stage() == FilePurge::Stage::Opened && file.length() > kAloneBytes) {
        while (m_files.size() > 1) finish_first();
    }
    if (m_files.size() == 1) file.lead();
    file.overwrite();
    // Nothing is begun after a failure, which is told once those before it
    // are, nor after a refusal, which is asked again at its turn.
    if (file.stage() == FilePurge::Stage::Failed || m_files.back().ask_again) finish_all();
    while (m_files.size() >= kFilesInFlight) finish_first();
}

void PurgeFlight::finish_all() {
    while (!m_files.empty()) finish_first();
}

void PurgeFlight::finish_first() {
    FilePurge& file = *m_files.front().file;
    if (m_files.front().ask_again) {
        m_record.begin_file(file.name());
        file.open();
        file.lead();
        file.overwrite();
    }
    const FileOutcome outcome = file.finish();
    m_overwritten = m_overwritten || outcome.fate != FileFate::Refused;
    m_deleted = m_deleted || names_deleted(outcome.fate);
    m_record.end_file(outcome);
    m_files.pop_front();
    // The files after it count it as purged before them.
    m_note.publish();
}

void PurgeFlight::cut_short(platform::FailureReason reason) {
    if (m_files.empty()) return;
    m_record.end_with_failure(reason);
    m_files.pop_front();
    for (const InFlight& in_flight : m_files) {
        FilePurge& file = *in_flight.file;
        file.abandon();
        switch (file.stage()) {
            case FilePurge::Stage::Refused:
                // Not yet in the record, which counts it as not reached.
                if (!in_flight.ask_again) m_record.end_unreached();
                break;
            case FilePurge::Stage::Opened:
                m_record.end_unreached();
                break;
            case FilePurge::Stage::Overwritten:
                m_record.end_cut_short({FileFate::CutShort});
                break;
            case FilePurge::Stage::Failed:
                m_record.end_cut_short({FileFate::CutShortInOverwrite});
                break;
        }
    }
    m_files.clear();
}

}  // namespace purge
