/*
 * Free letters wait in a first-in, first-out queue beside a count of users per letter. A letter
 * goes back to the queue when both its mount and its last user are gone: MountWent puts it there
 * if no user is left, otherwise the last LetGo does.
 */
#include "platform/drives/letter_book.h"

namespace kelvory::platform {

namespace {

constexpr char kFirstExtraLetter = 'D';
constexpr char kLastLetter = 'Z';

}  // namespace

void LetterBook::Reset() {
    users_.clear();
    free_.clear();
    for (char letter = kFirstExtraLetter; letter <= kLastLetter; ++letter) free_.push_back(letter);
    waiting_ = 0;
    ++table_;
}

bool LetterBook::LetGo(unsigned table, char letter, bool mounted) {
    if (table != table_) return false;
    const auto users = users_.find(letter);
    if (users == users_.end() || --users->second > 0) return false;
    users_.erase(users);
    if (mounted) return false;  // its mount is still there
    free_.push_back(letter);
    return waiting_ > 0;
}

void LetterBook::MountWent(char letter) {
    if (!users_.count(letter)) free_.push_back(letter);
}

std::vector<char> LetterBook::GiveToNewMounts(std::size_t count) {
    std::vector<char> given;
    // Counted afresh on each call, so `count` must include mounts still waiting from before: three
    // with only 'E' free get 'E', 0, 0 and leave waiting_ at 2.
    waiting_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (free_.empty()) {
            ++waiting_;  // every letter is in use: it takes the first one freed
            given.push_back(0);
            continue;
        }
        given.push_back(free_.front());
        free_.pop_front();
    }
    return given;
}

}  // namespace kelvory::platform
