// One hive file below <profile>/Registry and the model last read from or written to it.
//
// Reading stats the file and parses it again only when it is not the file last seen (its
// inode, size and times differ). The file last seen is kept open, so its inode cannot be
// reused by a later file and mistaken for it. Changes are made under an exclusive lock
// on "<file>.lock", on a model first brought up to date, and written to a temporary file
// in the same folder that is synced and renamed over the hive: a reader sees the old file
// or the new one, never a mix, and concurrent writers never lose each other's changes.
//
// The hive is opened without following a link or waiting on a FIFO, and only a regular file
// of at most kMaxHiveBytes is read. Anything else at the name, and a file that does not
// parse, is renamed aside ("<file>.damaged-<n>", the first n free) under the lock, reported
// once on standard error, and the hive starts empty.
//
// Saves write their temporary file ("<file>.tmp-XXXXXX") only while they hold the lock, so
// whoever holds it knows that any such file is left from a writer killed mid-save, and
// removes it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include "hive_model.h"
#include "qbwin/unique_fd.h"

namespace qbwin::registry {

// Far beyond any hive of ours; a file past it is not one, and reading it whole could exhaust
// the memory. A change that would grow a hive past it is refused, so every save reads back.
inline constexpr std::size_t kMaxHiveBytes = 16 << 20;

class HiveStore {
public:
    explicit HiveStore(std::string fileName) : fileName_(std::move(fileName)) {}

    // The hive as it is in its file now; valid until the next call on this store.
    LONG Read(const HiveModel*& model);

    // Runs change on the up-to-date model under the lock. When it succeeds and sets
    // changed, the file is saved before Update returns; a failed save drops the model so
    // that the file, still as it was, is read again.
    using Change = std::function<LONG(HiveModel& model, bool& changed)>;
    LONG Update(const Change& change);

private:
    enum class State { Unknown, Missing, Loaded };

    // Follows a change of profile directory; returns the path of the hive file.
    std::string Locate();
    // Takes the hive's lock into lock (making the folder on a profile's first change) and
    // removes what writers killed mid-save left behind.
    LONG Lock(UniqueFd& lock);
    void RemoveDeadWritersFiles() const;
    LONG Sync(bool locked);
    LONG SetAside(const char* problem);
    LONG Save();
    void Forget();

    std::string fileName_;
    std::string dir_;
    std::string path_;
    State state_ = State::Unknown;
    struct stat seen_ {};
    UniqueFd seenFd_;
    HiveModel model_;
};

}  // namespace qbwin::registry
