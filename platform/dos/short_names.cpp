// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/short_names.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace platform {
namespace {

// Turns host file names into 8.3 names and matches those against DOS search patterns. Text goes
// through parse, which splits it at the dot into a blank-padded upper-case FcbName, and to_name
// joins that to NAME.EXT again; the Wildcards argument decides whether "*" and "?" may pass.
// AliasTable holds two maps, host to short and short to host, that must mirror each other, so its
// changes touch both. Its update first hands out valid 8.3 names, then numbers the rest through
// make_alias.
enum class Wildcards { Allowed, Refused };

constexpr std::string_view kSpecialCharacters = "!#$%&'()-@^_`{}~";

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A character that DOS takes in a file name, once upper-cased.
bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && kSpecialCharacters.find(c) != std::string_view::npos);
}

std::string_view without_padding(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
}

// Writes one field, blank-padded to its width; false when it cannot be part
// of an 8.3 name.
bool fill_field(std::string_view field, std::size_t width, Wildcards wildcards, char* out) {
    // Only trailing blanks go, and before the width is tested; a blank inside the field, as in "A
    // B", is refused below.
    field = without_padding(field);
    if (field.size() > width) return false;
    for (char c : field) {
        const char u = upper(c);
        const bool wildcard = wildcards == Wildcards::Allowed && (u == '?' || u == '*');
        if (!wildcard && !is_name_character(u)) return false;
    }
    std::fill_n(out, width, ' ');
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char u = upper(field[i]);
        if (u == '*') {
            std::fill(out + i, out + width, '?');
            break;
        }
        out[i] = u;
    }
    return true;
}

std::optional<FcbName> parse(std::string_view text, Wildcards wildcards) {
    const std::size_t dot = text.find('.');
    const std::string_view base = text.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // A leading dot leaves the base empty, so ".", ".." and ".profile" are all refused here.
    if (extension.find('.') != std::string_view::npos || without_padding(base).empty()) {
        return std::nullopt;
    }
    FcbName fcb;
    if (!fill_field(base, 8, wildcards, fcb.data()) ||
        !fill_field(extension, 3, wildcards, fcb.data() + 8)) {
        return std::nullopt;
    }
    return fcb;
}

std::string to_name(const FcbName& fcb) {
    std::string name(without_padding(std::string_view(fcb.data(), 8)));
    const std::string_view extension = without_padding(std::string_view(fcb.data() + 8, 3));
    if (!extension.empty()) {
        name += '.';
        name += extension;
    }
    return name;
}

// One field of an alias: blanks and dots dropped, each character DOS refuses
// as "_".
std::string alias_field(std::string_view field) {
    std::string out;
    for (char c : printable_ascii(field, '_')) {
        if (c == ' ' || c == '.') continue;
        const char u = upper(c);
        out += is_name_character(u) ? u : '_';
    }
    return out;
}

}  // namespace

std::string printable_ascii(std::string_view text, char replacement) {
    std::string out;
    uint8_t previous = 0;
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        // A continuation byte is dropped only after another byte from 80h up: the pair C3h A9h
        // gives one replacement, while A9h straight after a letter gives one of its own.
        const bool continuation = byte >= 0x80 && byte < 0xC0 && previous >= 0x80;
        previous = byte;
        if (continuation) continue;
        out += byte < 0x20 || byte >= 0x7F ? replacement : c;
    }
    return out;
}

std::optional<std::string> valid_83(std::string_view host_name) {
    std::string upper_name(host_name);
    std::ranges::transform(upper_name, upper_name.begin(), upper);
    const std::optional<FcbName> fcb = parse(upper_name, Wildcards::Refused);
    // The round trip catches what parse tolerates: "NAME." and "A.B " come back as "NAME" and
    // "A.B", so such host names need an alias.
    if (!fcb || to_name(*fcb) != upper_name) return std::nullopt;
    return upper_name;
}

std::optional<std::string> dos_name(std::string_view typed) {
    const std::optional<FcbName> fcb = parse(typed, Wildcards::Refused);
    if (!fcb) return std::nullopt;
    return to_name(*fcb);
}

std::optional<FcbName> fcb_pattern(std::string_view pattern) {
    return parse(pattern, Wildcards::Allowed);
}

bool fcb_match(const FcbName& pattern, std::string_view short_name) {
    const std::optional<FcbName> name = parse(short_name, Wildcards::Refused);
    if (!name) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Blanks are compared like other characters, so a pattern with a blank extension matches
        // only names without one.
        if (pattern[i] != '?' && pattern[i] != (*name)[i]) return false;
    }
    return true;
}

std::optional<std::string> make_alias(std::string_view host_name, int n) {
    assert(n >= 1);
    std::string suffix(1, '~');
    suffix += std::to_string(n);
    // "~" and seven digits still fit, with an empty base. This check also keeps 8 - suffix.size()
    // below from wrapping around.
    if (suffix.size() > 8) return std::nullopt;
    while (!host_name.empty() && host_name.front() == '.') host_name.remove_prefix(1);
    // With its leading dots gone, ".profile" has no dot left and gives "PROFIL~1" instead of an
    // extension without a base.
    const std::size_t dot = host_name.rfind('.');
    std::string base = alias_field(host_name.substr(0, dot));
    std::string extension =
        dot == std::string_view::npos ? std::string() : alias_field(host_name.substr(dot + 1));
    // A longer number takes room from the base: "long file.text" gives "LONGFI~1.TEX" for 1 but
    // "LONGF~10.TEX" for 10.
    base.resize(std::min({base.size(), std::size_t{6}, 8 - suffix.size()}));
    extension.resize(std::min(extension.size(), std::size_t{3}));
    std::string alias = base + suffix;
    if (!extension.empty()) alias += "." + extension;
    return alias;
}

void AliasTable::update(const std::vector<std::string>& host_names) {
    // The set drops duplicates and holds views into host_names, which must stay unchanged until
    // update ends.
    const std::unordered_set<std::string_view> present(host_names.begin(), host_names.end());
    for (auto it = m_short_by_host.begin(); it != m_short_by_host.end();) {
        if (present.contains(it->first)) {
            ++it;
        } else {
            // The short name is read from the entry, so the reverse map has to be cleared before
            // the entry itself goes.
            m_host_by_short.erase(it->second);
            it = m_short_by_host.erase(it);
        }
    }
    // New names are named in byte order.
    std::vector<std::string_view> new_names;
    for (const std::string_view host : present) {
        if (!m_short_by_host.contains(host)) new_names.push_back(host);
    }
    std::ranges::sort(new_names);
    std::vector<std::string> unnamed;
    for (const std::string_view host : new_names) {
        const std::optional<std::string> name = valid_83(host);
        // Of the new names "README.TXT" and "readme.txt" the first sorts lower and takes
        // README.TXT; the second is left for the numbering and gets README~1.TXT if that is free.
        if (name && !m_host_by_short.contains(*name)) {
            assign(std::string(host), *name);
        } else {
            unnamed.emplace_back(host);
        }
    }
    // Names are only added here, so the lowest free number of an alias
    // basis never goes down: each basis goes on from where it stopped.
    std::map<std::string, int> next_number;
    for (const std::string& host : unnamed) {
        // The alias with number 1 is the key of the basis; "~1" always fits, so the dereference
        // holds. n refers into the map, so counting carries over to the next host name with the
        // same key.
        int& n = next_number.try_emplace(*make_alias(host, 1), 1).first->second;
        std::optional<std::string> alias = make_alias(host, n);
        while (alias && m_host_by_short.contains(*alias)) alias = make_alias(host, ++n);
        // A host name without a free alias stays without a name: never shown.
        if (alias) assign(host, *alias);
    }
}

void AliasTable::erase(std::string_view host_name) {
    const auto it = m_short_by_host.find(host_name);
    if (it == m_short_by_host.end()) return;
    m_host_by_short.erase(it->second);
    m_short_by_host.erase(it);
}

std::optional<std::string> AliasTable::host_name(std::string_view short_name) const {
    const auto it = m_host_by_short.find(short_name);
    if (it == m_host_by_short.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> AliasTable::short_name(std::string_view host_name) const {
    const auto it = m_short_by_host.find(host_name);
    if (it == m_short_by_host.end()) return std::nullopt;
    return it->second;
}

// emplace leaves an existing key as it is, so both names must be new to the table, as update makes
// sure; otherwise the two maps would disagree.
void AliasTable::assign(const std::string& host_name, const std::string& short_name) {
    m_short_by_host.emplace(host_name, short_name);
    m_host_by_short.emplace(short_name, host_name);
}

}  // namespace platform
