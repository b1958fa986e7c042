// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/pc/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/text_screen.h"

namespace platform::terminal {

// Whether standard input and standard output are both terminals.
bool stdio_is_terminal();

// Whether the terminal open on fd can still be written: not opened for
// reading only, not hung up. Writes nothing.
bool terminal_writable(int fd);

// Whether the program was given a terminal that it can drive: standard
// input and output are terminals, standard output can be written, and
// TERM names a known terminal that can place the cursor. If not, says why
// in one line on standard error, after the program's name, and returns
// false; the program should then exit with status 1. Writes nothing to the
// terminal and changes none of its modes.
bool check_terminal(std::string_view program);

// Thrown from a wait for a key when the terminal has gone (end of input,
// a hangup that was ignored, output that can no longer be written); the
// terminal host has been given back already.
class TerminalLost : public std::runtime_error {
  public:
    TerminalLost() : std::runtime_error("the terminal has gone") {}
};

// The real machine's outside world: the terminal on standard input and
// output, the local time of day, the terminal's bell.
//
// The screen is shown whenever the program waits for a key, and at most
// about 60 times a second while it reads the clock; each showing sends only
// the cells that changed. The terminal is restored on every way out: the
// destructor, a signal that ends the program, an exception that nobody
// catches (before its report), Ctrl+Z (which resumes with the screen drawn
// afresh). Keystrokes that do not fit the BIOS buffer wait in the host,
// none is lost. On 24 rows the text screen's bottom row is left out while it
// is blank, its top row while it is not. While the terminal is smaller than
// 80x24 it shows a notice, and every key typed, or typed ahead and not yet
// read, is dropped: nothing is answered unseen.
//
// The terminal's answers to the questions asked at start are never keys:
// until the last one has come (or none has come for a second), what may
// begin an answer waits for the rest however slowly it comes; and at the
// end, what the terminal still answers is read and dropped, so that it
// never stands on the shell's command line. Where TERM names its terminal's
// kind with fewer colours than the terminal answers that it shows, the
// screen is drawn in 256 colours (ColourDepth).
class TerminalHost : public Host {
  public:
    // Takes the terminal over; call check_terminal first. Only one at a time.
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // The adapter to build the machine with: an active VGA on a terminal
    // with colours, a monochrome adapter on one without.
    Adapter adapter() const;

    void wait_for_key(const TextScreen& screen, KeyQueue& keys) override;
    // The local time of day in BIOS ticks. Shows the screen (throttled),
    // takes keystrokes typed meanwhile, and sleeps about a millisecond so
    // that a busy wait on the clock does not spin.
    uint32_t read_ticks(const TextScreen& screen, KeyQueue& keys) override;
    void bell() override;
    // At the program's end: gives the terminal back, then writes what the
    // last screen holds (plain_text) on the normal screen, where it stays
    // readable as the PC's text screen outlives its program, and the record
    // below it; that screen is cleared first where the program drew on it.
    // Nothing after it may use the host.
    void give_back(const TextScreen& last_screen);
    // Kept for the end, however it comes: the record for the normal screen
    // and, should a signal or the loss of the terminal end the program, the
    // interruption note for standard error (see SignalHandlers).
    void keep_record(std::string_view lines) override;
    void set_interruption_note(std::string_view line) override;
    // Shows the screen at most about 60 times a second while the program
    // moves file data, and takes keystrokes typed meanwhile.
    uint32_t timer_count() const override;
    // Shows the screen and drops every key typed or pasted so far, and
    // whatever follows up to a fresh key (see FreshKeyGate): a paste of any
    // length, or one that keeps streaming, never answers what follows.
    void drop_typed_keys(const TextScreen& screen, KeyQueue& keys) override;
    void busy(const TextScreen& screen, KeyQueue& keys) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::terminal
