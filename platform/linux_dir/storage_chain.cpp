// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux_dir/storage_chain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>
#include <utility>

#include "platform/linux_dir/held_fd.h"

namespace platform {
namespace {

// Loop files on loop devices nest; a cycle the kernel would refuse cannot
// make this loop for ever.
constexpr int kDeepestLayer = 8;

class HostSight final : public StorageSight {
  public:
    std::optional<std::string> device_directory(uint32_t major, uint32_t minor) const override {
        std::error_code error;
        const std::filesystem::path link =
            "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
        std::filesystem::path directory = std::filesystem::canonical(link, error);
        if (error) return std::nullopt;
        return directory.string();
    }
    std::optional<std::string> line(const std::string& path) const override {
        std::ifstream file(path);
        std::string text;
        if (!file || !std::getline(file, text)) return std::nullopt;
        return text;
    }
    std::vector<std::string> entries(const std::string& directory) const override {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::optional<FileSystemFacts> file_system_of(const std::string& path) const override {
        const HeldFd held(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (held.get() < 0) return std::nullopt;
        return file_system_facts(held.get());
    }
    BlockSharing file_blocks(const std::string& path) const override {
        const HeldFd held(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (held.get() < 0) return BlockSharing::Unknown;
        return block_sharing(read_extents(held.get()));
    }
    std::optional<std::string> device_number(const std::string& node) const override {
        struct stat st {};
        if (::stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
        return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    }
};

// The value of a mount option ("rtdev=/dev/loop1"), or none.
std::optional<std::string> option_value(std::string_view options, std::string_view name) {
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t end = std::min(options.find(',', start), options.size());
        const std::string_view option = options.substr(start, end - start);
        if (option.size() > name.size() && option.substr(0, name.size()) == name &&
            option[name.size()] == '=') {
            return std::string(option.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::pair<unsigned, unsigned>> parsed_number(const std::optional<std::string>& text) {
    unsigned major_number = 0;
    unsigned minor_number = 0;
    if (!text || std::sscanf(text->c_str(), "%u:%u", &major_number, &minor_number) != 2) {
        return std::nullopt;
    }
    return std::pair{major_number, minor_number};
}

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string file_system_name(const FileSystemFacts& facts) {
    if (!facts.type.empty()) return facts.type;
    if (const auto refusal = classify_storage(facts.magic, "", "")) return refusal->file_system;
    if (const auto unseen = classify_placement(facts.magic, "")) return *unseen;
    return "?";
}

// A refusal or an unseen placement found below takes the place of none; a
// refusal outweighs an unseen placement.
void take_worse(StorageJudgement& judged, const StorageJudgement& below) {
    if (judged.refusal) return;
    if (below.refusal) {
        judged.refusal = below.refusal;
        judged.unseen.reset();
    } else if (below.unseen && !judged.unseen) {
        judged.unseen = below.unseen;
    }
}

class ChainWalk {
  public:
    explicit ChainWalk(const StorageSight& sight) : m_sight(sight) {}

    StorageJudgement file_system(const FileSystemFacts& facts, int depth) const {
        StorageJudgement judged;
        judged.chain = file_system_name(facts);
        if (depth > kDeepestLayer) return judged;
        if (const std::optional<std::string> unseen = classify_placement(facts.magic, facts.type)) {
            judged.unseen = UnseenPlacement{*unseen, Unproven::UnseenStorage};
            passed_on(facts, depth, judged);
            return judged;
        }
        judged.refusal = classify_storage(facts.magic, facts.type, facts.super_options);
        // Followed below a refusal too, for the record's words.
        take_worse(judged, device(facts.device_major, facts.device_minor, depth, judged.chain));
        realtime(facts, depth, judged);
        return judged;
    }

  private:
    // A FUSE file system that names a local directory as its source (bindfs
    // and the like) passes its files on to that directory's file system,
    // which must not be one that keeps the old data. Whatever the source
    // says, the placement stays unseen: the daemon may do anything.
    void passed_on(const FileSystemFacts& facts, int depth, StorageJudgement& judged) const {
        if (facts.source.empty() || facts.source.front() != '/') return;
        const std::optional<FileSystemFacts> source = m_sight.file_system_of(facts.source);
        if (!source) return;
        const StorageJudgement below = file_system(*source, depth + 1);
        judged.chain += " over " + facts.source + ", " + below.chain;
        if (!below.refusal) return;
        judged.refusal = below.refusal;
        if (judged.refusal->layer == StorageLayer::Directory) {
            judged.refusal->layer = StorageLayer::FuseSource;
        }
        judged.unseen.reset();
    }

    // XFS keeps the data of its realtime files on a device of its own,
    // judged as the data device is: conservatively for every file, since
    // a file may be made realtime at any time.
    void realtime(const FileSystemFacts& facts, int depth, StorageJudgement& judged) const {
        const std::optional<std::string> node = option_value(facts.super_options, "rtdev");
        if (!node) return;
        const auto number = parsed_number(m_sight.device_number(*node));
        if (!number) return;
        judged.chain += ", realtime";
        take_worse(judged, device(number->first, number->second, depth + 1, judged.chain));
    }

    // Appends the device and what lies below it to the chain in words.
    StorageJudgement device(uint32_t major, uint32_t minor, int depth, std::string& chain) const {
        StorageJudgement judged;
        std::optional<std::string> directory = m_sight.device_directory(major, minor);
        if (!directory || depth > kDeepestLayer) return judged;
        const std::string name = base_name(*directory);
        chain += " on " + name;
        // A partition's loop, device-mapper or md attributes are its disk's.
        if (m_sight.line(*directory + "/partition")) {
            *directory = std::filesystem::path(*directory).parent_path().string();
        }
        if (const auto backing = m_sight.line(*directory + "/loop/backing_file")) {
            loop_file(*backing, name, depth, chain, judged);
        } else if (const auto dm_name = m_sight.line(*directory + "/dm/name")) {
            mapped(*directory, *dm_name, depth, chain, judged);
        } else if (const auto level = m_sight.line(*directory + "/md/level")) {
            chain += " (" + *level + ")";
            slaves(*directory, depth, chain, judged);
        } else if (std::regex_search(*directory, std::regex("/btt[0-9]+\\.[0-9]+/"))) {
            chain += " (sector mode)";
            judged.refusal = StorageRefusal{name, StorageKind::SectorTranslation};
        }
        return judged;
    }

    void loop_file(const std::string& backing, const std::string& loop, int depth,
                   std::string& chain, StorageJudgement& judged) const {
        const std::optional<FileSystemFacts> facts =
            ends_with(backing, " (deleted)") ? std::nullopt : m_sight.file_system_of(backing);
        // Deleted, or behind directories that this user may not search.
        if (!facts) {
            chain += ", a file out of reach";
            judged.unseen = UnseenPlacement{"the file under " + loop, Unproven::UnseenLoopFile};
            return;
        }
        const StorageJudgement below = file_system(*facts, depth + 1);
        chain += ", a file on " + below.chain;
        // An overwrite of shared blocks goes to a copy; the other file keeps them.
        if (!below.refusal && m_sight.file_blocks(backing) == BlockSharing::Shared) {
            judged.refusal = StorageRefusal{"", StorageKind::SharedFile, StorageLayer::LoopFile};
        } else if (below.refusal) {
            judged.refusal = below.refusal;
            judged.refusal->layer = StorageLayer::LoopFile;
        } else if (below.unseen) {
            judged.unseen =
                UnseenPlacement{below.unseen->where + " under " + loop, Unproven::UnseenLoopFile};
        }
    }

    // Snapshots and thin volumes are known by their parts, as named by the
    // volume manager: the table of a device-mapper device needs privilege.
    void mapped(const std::string& directory, const std::string& dm_name, int depth,
                std::string& chain, StorageJudgement& judged) const {
        chain += " (" + dm_name + ")";
        bool real = false;
        bool cow = false;
        bool pool = false;
        for (const std::string& slave : m_sight.entries(directory + "/slaves")) {
            const std::string part =
                m_sight.line(directory + "/slaves/" + slave + "/dm/name").value_or("");
            real = real || ends_with(part, "-real");
            cow = cow || ends_with(part, "-cow");
            pool = pool || ends_with(part, "-tpool");
        }
        if (real) {
            const StorageKind kind = cow ? StorageKind::Snapshot : StorageKind::SnapshotOrigin;
            judged.refusal = StorageRefusal{dm_name, kind};
            return;
        }
        if (pool)
            judged.unseen = UnseenPlacement{"the thin volume " + dm_name, Unproven::ThinVolume};
        slaves(directory, depth, chain, judged);
    }

    void slaves(const std::string& directory, int depth, std::string& chain,
                StorageJudgement& judged) const {
        for (const std::string& slave : m_sight.entries(directory + "/slaves")) {
            const auto number =
                parsed_number(m_sight.line(directory + "/slaves/" + slave + "/dev"));
            if (!number) continue;
            take_worse(judged, device(number->first, number->second, depth + 1, chain));
        }
    }

    const StorageSight& m_sight;
};

}  // namespace

const StorageSight& host_sight() {
    static const HostSight sight;
    return sight;
}

StorageJudgement judge_storage(const FileSystemFacts& file_system, const StorageSight& sight) {
    return ChainWalk(sight).file_system(file_system, 0);
}

StorageJudgement judge_directory_storage(int directory_fd) {
    const std::optional<FileSystemFacts> facts = file_system_facts(directory_fd);
    if (!facts) return {StorageRefusal{"?", StorageKind::Unknown}, std::nullopt, "?"};
    StorageJudgement judged = judge_storage(*facts, host_sight());
    // The directory's own file system is judged by its superblock too.
    if (!judged.refusal) {
        if (std::optional<StorageRefusal> own = storage_refusal(directory_fd)) {
            judged.refusal = own;
            judged.unseen.reset();
        }
    }
    return judged;
}

}  // namespace platform
