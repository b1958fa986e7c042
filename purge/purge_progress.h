// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/program.h"

namespace purge {

// The row that tells how far the purge of one file has gone, once the file
// has taken about a second: its quoted name, the bytes done and in all, and
// the percentage, redrawn at most ten times a second. It stands where the
// next notice will begin, below the rows of the notices before it, and the
// text cursor stays where it was. The same figures go to the interruption
// note, so that a signal that ends the program meanwhile says what the file
// holds; the next file, or the purge command, clears it.
class PurgeProgress {
  public:
    // For the file of the given name.
    PurgeProgress(shell::Program& program, std::string_view name);
    void update(uint32_t done, uint32_t total);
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
    std::string m_name;
    std::string m_note_start;
    std::string m_note_end;
    std::string m_note;
    int m_row = 0;
    uint32_t m_start;
    uint32_t m_drawn_at = 0;
    bool m_shown = false;
    bool m_verifying = false;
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
