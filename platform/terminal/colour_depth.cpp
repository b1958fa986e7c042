// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/colour_depth.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

namespace platform::terminal {

namespace {

// XTGETTCAP for "colors", its name in hex.
constexpr const char* kQuestion = "\x1BP+q636f6c6f7273\x1B\\";
constexpr std::string_view kColoursAnswer = "colors=";
constexpr int kRich = 256;
// Version answers of terminals that show 256 colours whatever TERM says.
constexpr std::array<std::string_view, 2> kRichVersions{"XTerm(", "tmux "};

bool shows_rich_colours(const TerminalReport& report) {
    using Kind = TerminalReport::Kind;
    if (report.kind == Kind::Version) {
        // Only the start is compared, case included: anything may follow "XTerm(", but "xterm("
        // fails.
        return std::any_of(kRichVersions.begin(), kRichVersions.end(),
                           [&](std::string_view v) { return report.text.starts_with(v); });
    }
    // The numbers must be exactly one 1; an empty list or a second number rejects the report.
    if (report.kind != Kind::Capability || report.numbers != std::vector<int>{1} ||
        !report.text.starts_with(kColoursAnswer)) {
        return false;
    }
    const std::string_view value = std::string_view(report.text).substr(kColoursAnswer.size());
    int colours = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), colours);
    // The whole value must parse: "colors=256" passes, "colors=256x" stops short of the end,
    // "colors=" and an overflowing number give an error, and "colors=88" is too few.
    return error == std::errc() && end == value.data() + value.size() && colours >= kRich;
}

}  // namespace

ColourDepth::ColourDepth(std::string richer_entry) : m_richer_entry(std::move(richer_entry)) {}

std::string ColourDepth::question() const {
    return m_richer_entry.empty() ? std::string() : kQuestion;
}

std::optional<std::string> ColourDepth::take(const std::vector<TerminalReport>& reports) {
    // An empty entry ends here too, so version answers that arrive without a question change
    // nothing.
    if (m_taken || m_richer_entry.empty()) return std::nullopt;
    // One convincing report is enough. A batch without one leaves m_taken false, so answers
    // arriving in a later call still count.
    if (std::none_of(reports.begin(), reports.end(), shows_rich_colours)) return std::nullopt;
    m_taken = true;
    return m_richer_entry;
}

}  // namespace platform::terminal
