// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of the 8.3 names and the wildcard match for any input: the
// first line is a pattern, the others are a directory's host names.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_names.h"
#include "tests/fuzz/require.h"

namespace {

// Splits the fuzz input at newlines, reads the first line as a wildcard pattern and takes the rest
// as host names. Each name goes alone through valid_83 and make_alias, and the distinct usable
// ones go together into two AliasTable objects built in opposite orders. The short names that come
// out must pass check_short_name, and the pattern is then tried on those of the table.
bool is_plain_upper_ascii(std::string_view name) {
    for (char c : name) {
        if (static_cast<uint8_t>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
    }
    return true;
}

// A finished short name must be a fixed point: converting it again gives it back unchanged, and
// read as a pattern it matches itself.
void check_short_name(std::string_view name) {
    require(platform::valid_83(name) == std::string(name));
    require(platform::dos_name(name) == std::string(name));
    require(is_plain_upper_ascii(name));
    const std::optional<platform::FcbName> itself = platform::fcb_pattern(name);
    require(itself && platform::fcb_match(*itself, name));
    require(platform::fcb_match(*platform::fcb_pattern("*.*"), name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= input.size();) {
        // With no newline left, find gives npos and min turns it into the input's end; start then
        // becomes size + 1 and ends the loop. Empty input still yields one empty line, so lines[0]
        // exists.
        const std::size_t end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    const std::optional<platform::FcbName> pattern = platform::fcb_pattern(lines[0]);
    if (pattern) {
        // A pattern names no place: what it matches is a name of this directory.
        require(lines[0].find_first_of("/\\:") == std::string::npos);
    }

    std::vector<std::string> hosts(lines.begin() + 1, lines.end());
    std::set<std::string> distinct;
    for (const std::string& host : hosts) {
        if (host.empty() || host.find('\0') != std::string::npos) continue;
        distinct.insert(host);
        if (const std::optional<std::string> name = platform::valid_83(host))
            check_short_name(*name);
        for (int n : {1, 9, 10, 999999}) {
            if (const std::optional<std::string> alias = platform::make_alias(host, n)) {
                check_short_name(*alias);
            }
        }
    }
    const std::vector<std::string> sorted(distinct.begin(), distinct.end());
    const platform::AliasTable table(sorted);
    // The same names backwards: a host's short name must not depend on the order of the list.
    const platform::AliasTable reversed(std::vector<std::string>(sorted.rbegin(), sorted.rend()));
    require(table.size() == distinct.size());
    for (const std::string& host : sorted) {
        const std::optional<std::string> name = table.short_name(host);
        // Both lookups must undo each other, so two hosts can't share a short name.
        require(name && table.host_name(*name) == host);
        require(reversed.short_name(host) == name);
        check_short_name(*name);
        // Without wildcards a pattern matches only the name it spells.
        if (pattern && platform::fcb_match(*pattern, *name) &&
            lines[0].find_first_of("?*") == std::string::npos) {
            require(platform::dos_name(lines[0]) == *name);
        }
    }
    return 0;
}
