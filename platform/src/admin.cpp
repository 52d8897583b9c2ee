/*
 * Decides whether the process counts as an administrator: effective uid 0, or a group named sudo,
 * wheel or admin. The no-argument form gathers the process's group ids, turns them into names and
 * hands them to the two-argument form.
 */
#include "plat/admin.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace plat {

bool is_administrator(std::uint32_t effective_uid, std::span<const std::string> group_names) {
    if (effective_uid == 0) return true;
    return std::any_of(group_names.begin(), group_names.end(), [](const std::string& name) {
        return name == "sudo" || name == "wheel" || name == "admin";
    });
}

bool is_administrator() {
    std::vector<gid_t> groups;
    int count = ::getgroups(0, nullptr);
    if (count > 0) {
        groups.resize(static_cast<std::size_t>(count));
        count = ::getgroups(count, groups.data());
        // The second call may return fewer groups than the first, or -1, which leaves the list
        // empty.
        groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    // The effective group is not always among the supplementary groups getgroups reports.
    groups.push_back(::getegid());
    std::vector<std::string> names;
    std::vector<char> buffer(16384);
    for (gid_t gid : groups) {
        group entry{};
        group* found = nullptr;
        int rc = 0;
        // Groups with long member lists need a larger buffer.
        while ((rc = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
               buffer.size() < (1u << 22))
            buffer.resize(buffer.size() * 2);
        // A group with no entry, or one whose lookup still fails at a 4 MiB buffer, adds no name.
        if (rc == 0 && found) names.emplace_back(found->gr_name);
    }
    return is_administrator(::geteuid(), names);
}

}  // namespace plat
