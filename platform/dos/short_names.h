// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// 8.3 names for host names, and the wildcard match of DOS directory
// searches. Every name made here is ASCII upper case: no byte reaches 80h.
namespace platform {

// An 8.3 name as a DOS file control block holds it: the base in bytes 0-7,
// the extension in bytes 8-10, each left-aligned and padded with blanks.
using FcbName = std::array<char, 11>;

// Host text (UTF-8 as a rule) in printable ASCII: each byte below 20h, 7Fh,
// and each character of several bytes becomes the replacement.
std::string printable_ascii(std::string_view text, char replacement);

// The 8.3 name that a host name is but for case ("readme.txt" gives
// "README.TXT"), or nullopt when the host name needs an alias.
std::optional<std::string> valid_83(std::string_view host_name);

// A name handed to open or delete: upper-cased, without the blanks that pad
// its base and extension ("a.b  " gives "A.B"). Nullopt for anything that
// cannot be an 8.3 name: a path, a wildcard, a base over 8 or an extension
// over 3 characters, a character DOS refuses.
std::optional<std::string> dos_name(std::string_view typed);

// A search pattern in FCB form: "*" fills the rest of its field with "?",
// a pattern without a dot has a blank extension, case is ignored, blanks
// that pad a field are dropped. Nullopt for a pattern that must match
// nothing: a path or drive ("/", "\", ":"), a base over 8 or an extension
// over 3 characters (DOS would cut it and could reach a name never typed),
// an empty base, a second dot, a character DOS refuses.
std::optional<FcbName> fcb_pattern(std::string_view pattern);

// Whether an 8.3 name matches a pattern: "?" matches any character or the
// blank padding, every other position must be equal.
bool fcb_match(const FcbName& pattern, std::string_view short_name);

// The VFAT-style alias of a host name with the number n (from 1): upper
// case, invalid characters as "_", leading dots and all blanks dropped, the
// base (dots in it dropped) cut to six characters or fewer so that "~n"
// fits in eight, the extension (after the last dot) cut to three.
// "long file.text", 1 gives "LONGFI~1.TEX". Nullopt when n does not fit.
std::optional<std::string> make_alias(std::string_view host_name, int n);

// The 8.3 names of the entries of one directory. A host name keeps the name
// it was given for as long as it is in the table, so that the names a
// search returned still reach their files after other entries come and go.
// New entries are named in byte order of their host names: first those
// whose valid 8.3 name is free, then the others with the lowest free alias;
// so the same directory always gives the same names.
// A hash of strings that looks them up by string views too.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

class AliasTable {
  public:
    AliasTable() = default;
    explicit AliasTable(const std::vector<std::string>& host_names) { update(host_names); }

    // Brings the table to a directory's present entries, in any order.
    void update(const std::vector<std::string>& host_names);
    void erase(std::string_view host_name);

    std::optional<std::string> host_name(std::string_view short_name) const;
    std::optional<std::string> short_name(std::string_view host_name) const;
    std::size_t size() const { return m_short_by_host.size(); }

  private:
    void assign(const std::string& host_name, const std::string& short_name);

    using Names = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

    Names m_short_by_host;
    Names m_host_by_short;
};

}  // namespace platform
