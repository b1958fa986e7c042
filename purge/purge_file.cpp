// SPDX-License-Identifier: GPL-3.0-or-later
#include "purge/purge_file.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/markup.h"
#include "platform/dos/dos_files.h"
#include "purge/notice_rows.h"
#include "purge/purge_progress.h"
#include "purge/reasons.h"

namespace purge {
namespace {

using console::markup::ATTR;
using console::markup::build;
using console::markup::CLS;
using console::markup::NL;
using console::markup::SHOWCUR;
using platform::FailureReason;
using platform::SeekMethod;

// A file still longer after this many overwrites and commits is being written
// faster than it can be purged.
constexpr int kOverwriteRounds = 3;
// The overwrite goes out to the disk in slices of this size while it is
// written: the progress shown is the disk's, not the cache's.
constexpr uint32_t kSliceBytes = 8 * 1024 * 1024;

// On the given row, leaving the text cursor where it was.
void print_reason_row(console::ScreenWriter& screen, int row, std::string_view reason) {
    if (reason.empty() || row >= platform::TextScreen::kRows) return;
    screen.save_cursor();
    screen.set_cursor(row, 0);
    screen.print_markup(build({ATTR(0x07), reason}));
    screen.restore_cursor();
}

void print_reason_below(console::ScreenWriter& screen, std::string_view reason) {
    print_reason_row(screen, screen.row() + 1, reason);
}

void print_quoted_target_name(shell::Program& program, std::string_view name) {
    console::ScreenWriter& screen = program.console.screen;
    screen.print_char('"');
    for (const char c : name) screen.print_char(static_cast<uint8_t>(c));
    screen.print_char('"');
}

void access_denied_notice(shell::Program& program, std::string_view name, FailureReason reason) {
    console::Console& console = program.console;
    console.keys.beep();
    console.screen.print_markup(build({CLS, NL, NL, ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program, name);
    console.screen.print_markup(build({ATTR(0x0C), " File Access Denied (Read Only) ", SHOWCUR}));
    print_reason_row(console.screen, 3, reason_text(reason));
    console.keys.fresh_key_prompt();
    console.screen.print_markup(
        build({CLS, ATTR(0x07), "Proceeding with the next File/s (If)....", SHOWCUR}));
    console::pause(console);
}

// The progress row gives way to the notice, which begins on its row.
void begin_notice(shell::Program& program, PurgeProgress& progress, int rows) {
    progress.finish();
    make_room_for_notice(program.console.screen, rows);
}

// The contents are destroyed; the user must know that the name remains.
// The notice's first row, of `rows` in all; the prompt stays on it, since
// after the longest reason it would wrap.
void not_deleted_heading(shell::Program& program, std::string_view name, int rows) {
    console::Console& console = program.console;
    make_room_for_notice(console.screen, rows);
    console.keys.beep();
    console.screen.print_markup(
        build({NL, NL, ATTR(0x0C), "Overwritten, but NOT deleted ", ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program, name);
}

void not_deleted_notice(shell::Program& program, std::string_view name, FailureReason reason) {
    not_deleted_heading(program, name, 2);
    print_reason_below(program.console.screen, delete_reason_text(reason));
    program.console.keys.fresh_key_prompt();
}

// The disk answers otherwise than the overwrite: the storage is at fault,
// and the file stays for the user to see to.
void mismatch_notice(shell::Program& program, std::string_view name, uint64_t first_difference) {
    console::ScreenWriter& screen = program.console.screen;
    not_deleted_heading(program, name, 3);
    print_reason_row(screen, screen.row() + 1, kDiskDiffers);
    print_reason_row(
        screen, screen.row() + 2,
        "It differs from byte " + console::with_commas(first_difference) + " of the file on.");
    program.console.keys.fresh_key_prompt();
}

// "NAME" and what became of it, over two rows, after a delete that left
// more than the user asked for.
void after_delete_notice(shell::Program& program, std::string_view name, std::string_view first_row,
                         std::string_view second_row) {
    console::Console& console = program.console;
    make_room_for_notice(console.screen, 2);
    console.keys.beep();
    console.screen.print_markup(build({NL, NL, ATTR(0x0F), SHOWCUR}));
    print_quoted_target_name(program, name);
    console.screen.print_markup(build({ATTR(0x0C), first_row, NL, second_row, SHOWCUR}));
    console.keys.fresh_key_prompt();
}

// The name is gone, but the overwrite went to new blocks: the user must not
// take the old contents for destroyed.
void moved_blocks_notice(shell::Program& program, std::string_view name) {
    after_delete_notice(program, name,
                        " Overwritten and deleted, but the file system moved its blocks:",
                        "the old contents may remain on the disk.");
}

// The name is gone, but the file lives on under a name given to it meanwhile.
void another_name_notice(shell::Program& program, std::string_view name) {
    after_delete_notice(program, name,
                        " Overwritten and its name deleted, but it was given another name",
                        "meanwhile, which keeps the overwritten contents.");
}

// The name is gone, but what another program did with the file while it
// was overwritten is out of the purge's sight.
void opened_meanwhile_notice(shell::Program& program, std::string_view name) {
    after_delete_notice(program, name, " Overwritten, but another program opened it meanwhile.",
                        "Its name is deleted; that program may keep or write the contents.");
}

// A failure found while overwriting: thrown up to the phase that shows it.
[[noreturn]] void fail(PendingFailure::Notice notice, FailureReason reason) {
    throw PendingFailure{notice, reason, reason_text(reason)};
}
[[noreturn]] void fail_overwrite(FailureReason reason) {
    fail(PendingFailure::Notice::Overwrite, reason);
}

}  // namespace

FilePurge::FilePurge(shell::Program& program, FlightNote& note, std::string_view name)
    : m_program(program), m_note(note), m_name(name) {}

void FilePurge::open() {
    if (m_stage != Stage::Refused) return;
    const platform::DosResult<uint16_t> opened =
        m_program.machine.files().open(m_name, platform::open_mode::kReadWriteDenyNone);
    if (!opened.ok()) {
        m_refusal = opened.reason();
        return;
    }
    m_handle = opened.value();
    m_stage = Stage::Opened;
    m_progress = std::make_unique<PurgeProgress>(m_program, m_note, m_name);
    try {
        m_end = file_length();
    } catch (const PendingFailure& failure) {
        m_failure = failure;
        m_stage = Stage::Failed;
    }
}

FilePurge::~FilePurge() {
    close();
}

void FilePurge::close() {
    if (!m_handle) return;
    static_cast<void>(m_program.machine.files().close(*m_handle));
    m_handle.reset();
}

void FilePurge::abandon() {
    close();
}

void FilePurge::lead() {
    if (m_progress) m_progress->release_row();
}

uint32_t FilePurge::file_length() {
    const platform::DosResult<uint32_t> end =
        m_program.machine.files().seek(*m_handle, SeekMethod::FromEnd, 0);
    if (!end.ok()) fail_overwrite(FailureReason::None);
    return end.value();
}

// Reads, fills and writes back one block at the given position; the number
// of bytes there were, fewer than asked where the file now ends.
uint32_t FilePurge::overwrite_block(uint32_t position, uint32_t length) {
    platform::DosFiles& files = m_program.machine.files();
    const uint16_t handle = *m_handle;
    const std::span<uint8_t> block = m_program.state.transfer_buffer.first(length);
    const auto at = static_cast<int32_t>(position);
    // A block that cannot be put back where it was read is not overwritten.
    if (!files.seek(handle, SeekMethod::FromStart, at).ok()) fail_overwrite(FailureReason::None);
    const platform::DosResult<uint16_t> got = files.read(handle, block);
    if (!got.ok()) fail(PendingFailure::Notice::Read, got.reason());
    const uint16_t count = got.value();
    // Writing nothing would set the file's length, as on DOS.
    if (count == 0) return 0;
    std::fill_n(block.begin(), count, m_program.state.overwrite_character);
    if (!files.seek(handle, SeekMethod::FromStart, at).ok()) fail_overwrite(FailureReason::None);
    const platform::DosResult<uint16_t> written = files.write(handle, block.first(count));
    // Fewer bytes written than asked: the disk is full.
    if (!written.ok()) fail_overwrite(written.reason());
    if (written.value() != count) fail_overwrite(FailureReason::NoSpace);
    return count;
}

// Overwrites what the file stores from `from` to `end`: a stretch that lies
// in a hole stores nothing, and filling it would only cost time and space.
// Returns where the overwrite ended: `end`, or sooner where the file did.
uint32_t FilePurge::overwrite_span(uint32_t from, uint32_t end) {
    platform::DosFiles& files = m_program.machine.files();
    const uint16_t handle = *m_handle;
    uint32_t position = from;
    uint32_t slice = from;
    while (position < end) {
        const platform::DosResult<uint32_t> data = files.next_data(handle, position);
        position = data.ok() ? std::max(data.value(), position) : position;
        if (position >= end) break;
        const platform::DosResult<uint32_t> hole = files.next_hole(handle, position);
        const uint32_t stretch_end =
            hole.ok() && hole.value() > position ? std::min(hole.value(), end) : end;
        while (position < stretch_end) {
            const uint32_t length =
                std::min<uint32_t>(static_cast<uint32_t>(kBlockBytes), stretch_end - position);
            const uint32_t count = overwrite_block(position, length);
            position += count;
            if (position - slice >= kSliceBytes) {
                files.write_behind(handle, slice, position - slice);
                slice = position;
            }
            m_progress->update(position, end);
            if (count < length) return position;
        }
    }
    return end;
}

void FilePurge::overwrite() {
    if (m_stage != Stage::Opened) return;
    m_progress->update(0, m_end);
    try {
        m_overwritten = overwrite_span(0, m_end);
        // Closing does not write the file out: without the commit the
        // overwrite could be dropped from the cache with the deleted file.
        const platform::DosStatus begun = m_program.machine.files().begin_commit(*m_handle);
        if (!begun.ok()) fail_overwrite(begun.reason);
        m_stage = Stage::Overwritten;
    } catch (const PendingFailure& failure) {
        m_failure = failure;
        m_stage = Stage::Failed;
    }
}

// The file is closed before a failure's notice waits for its key: its lease
// would hold up the opens of other programs meanwhile.
void FilePurge::show_failure(const PendingFailure& failure) {
    close();
    console::Console& console = m_program.console;
    PurgeProgress& progress = *m_progress;
    if (failure.notice == PendingFailure::Notice::Read) {
        begin_notice(m_program, progress, 2);
        console.keys.beep();
        console.screen.print_markup(
            build({NL, NL, ATTR(0x0C), "Error Reading file, ", ATTR(0x0F), SHOWCUR}));
        print_quoted_target_name(m_program, m_name);
        print_reason_below(console.screen, failure.text);
    } else {
        begin_notice(m_program, progress, 3);
        console.keys.beep();
        console.screen.print_markup(
            build({ATTR(0x0C), NL, NL, "Can't overwrite file ", ATTR(0x0F), SHOWCUR}));
        print_quoted_target_name(m_program, m_name);
        console.screen.print_markup(
            build({NL, ATTR(0x0E), "Not Read Only.  May be bad file? (aborting) ", SHOWCUR}));
        print_reason_below(console.screen, failure.text);
    }
    console.keys.fresh_key_prompt();
    throw FileFailure{{}, failure.reason};
}

FileOutcome FilePurge::finish() {
    if (!m_handle) {
        access_denied_notice(m_program, m_name, m_refusal);
        return {FileFate::Refused, m_refusal};
    }
    if (m_failure) show_failure(*m_failure);
    shell::ProgramState& state = m_program.state;
    platform::DosFiles& files = m_program.machine.files();
    PurgeProgress& progress = *m_progress;
    lead();
    // What another program appends meanwhile is overwritten too, on to the
    // new end, as long as the file does not outgrow the purge.
    try {
        for (int round = 1;; ++round) {
            if (round > 1) {
                m_overwritten = overwrite_span(m_overwritten, m_end);
                const platform::DosStatus begun = files.begin_commit(*m_handle);
                if (!begun.ok()) fail_overwrite(begun.reason);
            }
            const platform::DosStatus committed = files.end_commit(*m_handle);
            if (!committed.ok()) fail_overwrite(committed.reason);
            m_end = file_length();
            if (m_end <= m_overwritten) break;
            if (round == kOverwriteRounds) {
                throw PendingFailure{PendingFailure::Notice::Overwrite, FailureReason::None,
                                     kStillGrowing};
            }
        }
    } catch (const PendingFailure& failure) {
        show_failure(failure);
    }
    const uint16_t handle = *m_handle;
    const platform::BlockPlacement placement = files.placement(handle);
    // Blocks known to have moved are known not to hold the overwrite.
    platform::Verification verification;
    if (placement != platform::BlockPlacement::Moved) {
        // The rest of a last block can take the bytes read past 4 GiB - 1.
        const auto shown = [](uint64_t bytes) {
            return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
        };
        verification = files.verify(
            handle, state.overwrite_character,
            [&](uint64_t done, uint64_t total) { progress.verifying(shown(done), shown(total)); });
    }
    progress.finish();
    if (verification.proof == platform::Proof::Mismatch) {
        close();
        mismatch_notice(m_program, m_name, verification.first_difference);
        return {FileFate::Mismatch, FailureReason::None, verification};
    }
    // Open until its name is gone, so that its lease sees every other open.
    const platform::DosStatus removed = files.remove(m_name);
    const bool opened_elsewhere = files.opened_elsewhere(handle);
    close();
    if (removed.reason == FailureReason::KeptByAnotherName) {
        another_name_notice(m_program, m_name);
        return {FileFate::GivenAnotherName};
    }
    if (!removed.ok()) {
        not_deleted_notice(m_program, m_name, removed.reason);
        return {FileFate::NotDeleted, removed.reason};
    }
    if (opened_elsewhere) {
        opened_meanwhile_notice(m_program, m_name);
        return {FileFate::OpenedMeanwhile, FailureReason::None, verification};
    }
    if (placement == platform::BlockPlacement::Moved) {
        moved_blocks_notice(m_program, m_name);
        return {FileFate::BlocksMoved};
    }
    return {FileFate::Purged, FailureReason::None, verification};
}

}  // namespace purge
