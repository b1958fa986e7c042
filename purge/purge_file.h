// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"
#include "shell/program.h"

namespace purge {

// Blocks are read and overwritten through the first bytes of the transfer buffer.
constexpr std::size_t kBlockBytes = 32768;

// What became of one target: only Purged counts as purged.
enum class FileFate : uint8_t {
    Purged,       // overwritten, committed and deleted
    Refused,      // not opened: left as it was
    NotDeleted,   // overwritten and committed, but its name remains
    BlocksMoved,  // overwritten and deleted, but the file system wrote the
                  // overwrite to new blocks: the old ones may keep the contents
    // Overwritten and its name deleted, but another name given to it
    // meanwhile keeps the overwritten file.
    GivenAnotherName,
    OpenedMeanwhile,  // overwritten and deleted, but another program opened it
                      // meanwhile: what it did with the file is unseen
    Mismatch,         // overwritten and committed, but the disk does not hold the overwrite
                      // where the file was: not deleted
    // Overwritten, all of it or only in part, and not deleted, since the
    // failure of a file before it ended the command.
    CutShort,
    CutShortInOverwrite,
};
struct FileOutcome {
    FileFate fate = FileFate::Purged;
    platform::FailureReason reason = platform::FailureReason::None;
    // What reading the file back from the disk showed, after its commit.
    platform::Verification verification = {};
};

// A failure while reading, overwriting or committing, which ends the
// command with the file left in place, and why as the host knows it.
struct FileFailure : shell::AbortToMenu {
    platform::FailureReason reason = platform::FailureReason::None;
};

class FlightNote;
class PurgeProgress;

// A failure while reading, overwriting or committing, kept until its notice
// can be shown.
struct PendingFailure {
    enum class Notice : uint8_t { Read, Overwrite };
    Notice notice = Notice::Overwrite;
    platform::FailureReason reason = platform::FailureReason::None;
    std::string_view text;  // the row under the notice
};

// One target's purge in its phases, so that several files can be in flight
// with their commits under way together. open() opens the named file of the
// current directory (again, after a refusal: what the files before it did
// may have changed the answer); overwrite() overwrites it with the
// overwrite character, block by block (its data, not its holes), and begins
// its commit; finish() waits for the commit, overwrites and commits what was
// appended meanwhile in further rounds, reads the file back from the disk
// (DosFiles::verify), deletes it while its lease is still held and closes
// it. Nothing is shown before finish(), which is called only once the files
// before it are finished: a later file's notice comes after theirs, and its
// progress row is held back until then.
//
// finish() shows the notices: a file that does not open gets the
// access-denied notice and is left alone; a failure while reading,
// overwriting or committing, or a file still growing, shows its notice and
// throws FileFailure with the file left in place. A file that the disk does
// not hold overwritten is not deleted, and its notice says where it
// differs; a delete that fails after the overwrite shows its notice and
// returns, and so does a delete after an overwrite that the file system
// wrote to new blocks, of a file that was given another name meanwhile, or
// of one that another program opened meanwhile.
class FilePurge {
  public:
    FilePurge(shell::Program& program, FlightNote& note, std::string_view name);
    void open();
    // Closes the file if it is still open: a failure ended the command first.
    ~FilePurge();
    FilePurge(const FilePurge&) = delete;
    FilePurge& operator=(const FilePurge&) = delete;

    // How far it has come.
    enum class Stage : uint8_t {
        Refused,      // not opened
        Opened,       // not yet touched
        Overwritten,  // its commit begun
        Failed,       // overwritten in part, if at all: its failure is kept
    };
    Stage stage() const { return m_stage; }
    std::string_view name() const { return m_name; }
    // Its length when it was opened.
    uint32_t length() const { return m_end; }

    // No file before it is in flight: its progress row may be drawn.
    void lead();
    // The first round of the overwrite, and its commit begun; a failure is
    // kept for finish() to show.
    void overwrite();

    FileOutcome finish();
    // An earlier file's failure ended the command: the file is closed as it
    // stands, not deleted.
    void abandon();

  private:
    [[noreturn]] void show_failure(const PendingFailure& failure);
    uint32_t file_length();
    uint32_t overwrite_block(uint32_t position, uint32_t length);
    uint32_t overwrite_span(uint32_t from, uint32_t end);
    void close();

    shell::Program& m_program;
    FlightNote& m_note;
    std::string m_name;
    std::optional<uint16_t> m_handle;
    platform::FailureReason m_refusal = platform::FailureReason::None;
    std::unique_ptr<PurgeProgress> m_progress;
    uint32_t m_end = 0;
    uint32_t m_overwritten = 0;
    Stage m_stage = Stage::Refused;
    std::optional<PendingFailure> m_failure;
};

}  // namespace purge
