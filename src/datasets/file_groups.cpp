/*
 * Builds one group per file uuid out of a flat list of versions and picks files from such groups.
 * The choices count on the order that groupFilesByUuid leaves behind: versions ascend by id, so
 * back() of a group is its newest. firstFileToShow groups the list itself, while neighbourFile and
 * nextVisibleFile take groups that the caller has already built. A group may be empty, and a pick
 * that finds nothing gives a null pointer. No state is kept between calls.
 */
#include "datasets/file_groups.h"

#include <algorithm>
#include <map>
#include <set>

namespace sondrix::datasets {

using browser::FileDB;
using browser::FileDBType;

// Groups are ordered by their earliest version that passed the filter, not by their newest. With A
// v1 collected at 10, B v1 at 20 and A v2 at 30 the result is A, then B, although A holds the
// latest version.
FileGroups groupFilesByUuid(const FileList& files, bool showHidden)
{
    FileList sorted;
    sorted.reserve(files.size());
    for (const auto& f : files) {
        if (f && (showHidden || !isHidden(*f))) {
            sorted.push_back(f);
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const FileDBPtr& a, const FileDBPtr& b) {
        const qint64 ta = a->collected.microsSinceEpoch();
        const qint64 tb = b->collected.microsSinceEpoch();
        if (ta != tb) {
            return ta < tb;
        }
        // Equal collection times fall back to the file name, so files collected at the same moment
        // do not depend on the input order unless their names are equal too.
        return a->filename < b->filename;
    });
    FileGroups groups;
    std::map<QString, size_t> position;
    for (const auto& f : sorted) {
        // The map holds each uuid's index in groups. An index stays valid when the vector grows,
        // where a pointer or reference to a group would not.
        const auto [it, isNew] = position.try_emplace(f->uuid, groups.size());
        if (isNew) {
            groups.emplace_back(f->uuid, FileList{});
        }
        groups[it->second].second.push_back(f);
    }
    for (auto& [uuid, versions] : groups) {
        std::stable_sort(versions.begin(), versions.end(),
                         [](const FileDBPtr& a, const FileDBPtr& b) { return a->versionId < b->versionId; });
        // Judged on the whole group before any removal: two cache versions of one name remove each other.
        const FileList before = versions;
        // Only cache versions can be removed, and comparing pointers keeps a version from matching
        // itself. When the group held nothing but cache versions of one name it ends up empty but
        // stays in the list, which is why readers test for emptiness before calling back().
        std::erase_if(versions, [&before](const FileDBPtr& f) {
            if (f->type != FileDBType::HDF5_CACHE) {
                return false;
            }
            return std::any_of(before.begin(), before.end(),
                               [&f](const FileDBPtr& o) { return o != f && o->name == f->name; });
        });
    }
    return groups;
}

// The order of the lists does not matter, since both become maps from version key to modified
// time. If a key occurs twice in a list, its last entry counts. Neither list may hold null
// entries.
bool areFilesDifferent(const FileList& a, const FileList& b)
{
    std::map<QString, qint64> left;
    for (const auto& f : a) {
        left[f->versionKey()] = f->modified.microsSinceEpoch();
    }
    std::map<QString, qint64> right;
    for (const auto& f : b) {
        right[f->versionKey()] = f->modified.microsSinceEpoch();
    }
    return left != right;
}

bool isLatestVersion(const FileDB& version, const FileList& files)
{
    std::optional<qint64> newest;
    for (const auto& f : files) {
        if (f->uuid == version.uuid) {
            newest = std::max(newest.value_or(f->versionId), f->versionId);
        }
    }
    // With no version of that uuid in the list newest stays unset and the answer is false. Only
    // the id is compared, so the version object itself need not be in the list.
    return newest && *newest == version.versionId;
}

FileDBPtr firstFileToShow(const FileList& files, bool showHidden, const std::optional<QString>& lastViewedUuid,
                          const std::optional<core::GlobPattern>& glob)
{
    const FileGroups groups = groupFilesByUuid(files, showHidden);
    if (lastViewedUuid) {
        // The groups are already filtered, so a last viewed file whose versions are all hidden is
        // not found here unless showHidden is set, and the later rules decide.
        for (const auto& [uuid, versions] : groups) {
            if (uuid == *lastViewedUuid && !versions.empty()) {
                return versions.back();
            }
        }
    }
    FileDBPtr candidate;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (!it->second.empty()) {
            // Only the newest version's type is tested; a group whose newest version is of another
            // type is passed over even if an older one would qualify.
            const auto type = it->second.back()->type;
            if (type == FileDBType::HDF5_NETCDF || type == FileDBType::HDF5_CACHE) {
                candidate = it->second.back();
                break;
            }
        }
    }
    // A glob match wins over the candidate found above, which is kept only for the case that
    // nothing matches.
    if (glob) {
        // The dataset's own order, hidden versions included: a matching file is shown even while hidden.
        for (const auto& f : files) {
            if (f && glob->matches(f->filename)) {
                return f;
            }
        }
    }
    if (candidate) {
        return candidate;
    }
    if (groups.empty() || groups.back().second.empty()) {
        return nullptr;
    }
    return groups.back().second.back();
}

FileDBPtr neighbourFile(const FileGroups& groups, const FileDB* selected, int step)
{
    if (!selected || groups.empty()) {
        return nullptr;
    }
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [selected](const FileGroup& g) { return g.first == selected->uuid; });
    if (it == groups.end()) {
        return nullptr;
    }
    const int n = int(groups.size());
    const int i = int(it - groups.begin());
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With three groups, i = 0 and step -1 give -1, then 2, the last group.
    const int j = ((i + step) % n + n) % n;
    const auto& versions = groups[size_t(j)].second;
    return versions.empty() ? nullptr : versions.back();
}

namespace {

// The newest version that is not hidden, or the newest when all are; none for an empty group.
FileDBPtr offeredVersion(const FileList& versions)
{
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        if (!isHidden(**it)) {
            return *it;
        }
    }
    return versions.empty() ? nullptr : versions.back();
}

}  // namespace

FileDBPtr nextVisibleFile(const FileGroups& groups, const QString& uuid)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&uuid](const FileGroup& g) { return g.first == uuid; });
    if (it == groups.end()) {
        return nullptr;
    }
    for (auto f = std::next(it); f != groups.end(); ++f) {
        // offeredVersion falls back to a hidden version when a group has no visible one, so the
        // result must be tested again here.
        if (auto v = offeredVersion(f->second); v && !isHidden(*v)) {
            return v;
        }
    }
    // A reverse iterator made from it refers to the element before it, so the search starts at the
    // closest earlier group and leaves out the file's own.
    for (auto b = std::make_reverse_iterator(it); b != groups.rend(); ++b) {
        if (auto v = offeredVersion(b->second); v && !isHidden(*v)) {
            return v;
        }
    }
    return nullptr;
}

FileDBPtr versionOrNewest(const FileList& group, qint64 versionId)
{
    for (const auto& f : group) {
        if (f->versionId == versionId) {
            return f;
        }
    }
    return group.empty() ? nullptr : group.back();
}

FileDBPtr findVersion(const FileList& files, const QString& versionKey)
{
    for (const auto& f : files) {
        if (f && f->versionKey() == versionKey) {
            return f;
        }
    }
    return nullptr;
}

}  // namespace sondrix::datasets
