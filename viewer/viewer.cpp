// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/viewer.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "viewer/document_file.h"
#include "viewer/page.h"
#include "viewer/pc.h"
#include "viewer/view.h"

namespace viewer {

namespace {

// A paragraph is 16 bytes, so each block is 65536 bytes.
constexpr uint16_t kBlockParagraphs = 4096;
// The most one read asks for; it fits the 16-bit count, and a longer document is shown only up to
// here.
constexpr std::size_t kMostBytes = 65530;
constexpr char kNameEnd = '\r';
[[maybe_unused]] constexpr std::size_t kLongestName = 15;  // read by an assert only

// Takes the name at the next-name position and moves the position past it.
std::string_view take_name(const char*& next) {
    // The caller checks for the list's zero byte first, as a search from there finds no name end.
    // For "TOVAL.DOC\r" the name is 9 characters and the position moves on by 10.
    const char* end = std::strchr(next, kNameEnd);
    assert(end != nullptr && static_cast<std::size_t>(end - next) <= kLongestName);
    std::string_view name(next, end - next);
    next = end + 1;
    return name;
}

void show_not_found(Pc& pc, std::string_view name) {
    pc.beep();
    pc.clear_screen();
    pc.print_text("File not found, \"");
    pc.print_text(name);
    pc.print_text("\"\r\n\r\n <<<< PRESS A KEY >>>>");
    // Whichever key is pressed, Esc included, run goes on to the next name.
    pc.read_key();
}

void show_read_failure(Pc& pc, std::string_view name) {
    pc.beep();
    // Printed below what is on screen, with no clear and no wait, because run ends after it and
    // the message stays visible.
    pc.print_text("\r\n\r\n Read error or zero length file \"");
    pc.print_text(name);
    pc.print_text("\"");
}

}  // namespace

int run(platform::Machine& machine, const char* document_list,
        platform::DosFiles* installed_documents) {
    Pc pc(machine);
    std::span<uint8_t> read_buffer = machine.allocate(kBlockParagraphs);
    std::span<uint8_t> page_buffer = machine.allocate(kBlockParagraphs);
    DocumentFile file(machine.files(), installed_documents);
    pc.clear_screen();
    if (read_buffer.empty() || page_buffer.empty()) {
        pc.beep();
        pc.print_text("NOT ENOUGH MEMORY AVAILABLE! ");
    } else {
        const char* next = document_list;
        for (;;) {
            // Clears out the previous document, whose text would otherwise show wherever the next
            // one leaves cells unwritten.
            page::blank(page_buffer);
            if (*next == '\0') {
                pc.clear_screen();
                break;
            }
            std::string_view name = take_name(next);
            if (!file.open(name)) {
                show_not_found(pc, name);
                // Nothing was opened, so there is nothing to close before the next name.
                continue;
            }
            std::optional<uint16_t> count = file.read(read_buffer.first(kMostBytes));
            // An empty file ends the run just as a failed read does.
            if (!count || *count == 0) {
                show_read_failure(pc, name);
                break;
            }
            uint16_t scroll_limit = page::lay_out(read_buffer.first(*count), page_buffer);
            if (show_view(pc, page_buffer, scroll_limit, name) == ViewEnd::Quit) {
                pc.clear_screen();
                break;
            }
            // The next open asserts that no file is open.
            file.close();
        }
    }
    // Closes the file left open by a read failure or Esc; on the other ways here it does nothing.
    file.close();
    pc.print_text("\r\n\r\n");
    return 0;
}

}  // namespace viewer
