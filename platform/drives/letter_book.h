// The drive table's account of its letters D: to Z:: which are free, in the
// order they are given again (those never given first), how many threads and
// holds keep each in use, and how many new mounts wait for one. The table's
// lock guards it.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

namespace kelvory::platform {

class LetterBook {
public:
    LetterBook() { Reset(); }

    // Starts afresh, as a new run of the program would: every letter free, none
    // in use, none waiting; letters kept from before are let be from then on.
    void Reset();

    // The number of the current start: a user gives it back with each letter it
    // lets go, and a letter taken before the start is let be.
    unsigned Table() const { return table_; }

    // One more thread or hold keeps `letter` in use.
    void Use(char letter) { ++users_[letter]; }

    // A user that took `letter` at start `table` is done with it. The last user
    // of a letter whose mount has gone (`mounted` false) frees it; true when a
    // waiting mount should then look again to take it.
    bool LetGo(unsigned table, char letter, bool mounted);

    // A letter's mount has gone: the letter is free unless it is in use.
    void MountWent(char letter);

    // Letters for `count` new mounts, in order: the ones free longest, then 0
    // for each that must wait for one to be freed.
    std::vector<char> GiveToNewMounts(std::size_t count);

private:
    std::map<char, int> users_;  // threads and holds that keep each letter in use
    std::deque<char> free_;      // letters no mount has nor uses, free longest first
    int waiting_ = 0;            // new mounts that found no free letter
    unsigned table_ = 0;
};

}  // namespace kelvory::platform
