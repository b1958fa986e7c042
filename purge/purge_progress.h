// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/program.h"

namespace purge {

class PurgeProgress;

// The note that a signal ending the program leaves on standard error, of
// the files in flight: one line each, in the order of the targets, each
// with the files purged before it; empty when none is in flight.
class FlightNote {
  public:
    explicit FlightNote(shell::Program& program) : m_program(program) {}
    ~FlightNote();
    FlightNote(const FlightNote&) = delete;
    FlightNote& operator=(const FlightNote&) = delete;

    // A file's line is in the note from its join to its leave.
    void join(const PurgeProgress& file);
    void leave(const PurgeProgress& file);
    // Gives the host the note as it stands now.
    void publish();

  private:
    shell::Program& m_program;
    std::vector<const PurgeProgress*> m_files;
    std::string m_published;
};

// The row that tells how far the purge of one file has gone, once the file
// has taken about a second: its quoted name, the bytes done and in all, and
// the percentage, redrawn at most ten times a second. It stands where the
// next notice will begin, below the rows of the notices before it, and the
// text cursor stays where it was; it is held back until release_row(),
// while files before it are still in flight. The same figures go to the
// interruption note, so that a signal that ends the program meanwhile says
// what the file holds.
class PurgeProgress {
  public:
    // For the file of the given name, in the note from now until it goes.
    PurgeProgress(shell::Program& program, FlightNote& note, std::string_view name);
    ~PurgeProgress();
    PurgeProgress(const PurgeProgress&) = delete;
    PurgeProgress& operator=(const PurgeProgress&) = delete;
    void update(uint32_t done, uint32_t total);
    // The files before it are finished: the row may be drawn.
    void release_row() { m_row_held = false; }
    // The file's line in the interruption note, without the files purged
    // before it: "" before the first update.
    const std::string& note_line() const { return m_note; }
    // The same while the overwrite is read back from the disk; the note
    // keeps saying all of it is overwritten.
    void verifying(uint32_t done, uint32_t total);
    // Blanks the row, if it was drawn: before a notice, and when the file is done.
    void finish();

  private:
    void show(uint32_t done, uint32_t total);
    void draw(uint32_t done, uint32_t total);
    void note(uint32_t done, uint32_t total);

    shell::Program& m_program;
    FlightNote& m_flight_note;
    std::string m_name;
    std::string m_note_start;
    std::string m_note;
    int m_row = 0;
    uint32_t m_start;
    uint32_t m_drawn_at = 0;
    bool m_shown = false;
    bool m_verifying = false;
    bool m_row_held = true;
};

// A row that says what the purge waits for, once it has waited about a
// second, where the next notice would begin; blanked when the wait is over.
class WaitRow {
  public:
    WaitRow(shell::Program& program, std::string text);
    ~WaitRow();
    WaitRow(const WaitRow&) = delete;
    WaitRow& operator=(const WaitRow&) = delete;
    // Called while it waits.
    void waiting();

  private:
    shell::Program& m_program;
    std::string m_text;
    uint32_t m_start;
    int m_row = -1;
};

}  // namespace purge
