/*
 * Keeps heap copies of replies in one mutex-guarded deque, newest at the back, each tagged with
 * the thread that pushed it.
 */
#include "component/ResultStack.h"

#include "common/StringUtil.h"

char* ResultStack::Push(const std::string& reply) noexcept {
    char* copy = nullptr;
    try {
        copy = stringdup(reply.c_str());
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({copy, std::this_thread::get_id()});
        return copy;
    } catch (...) {
        // If push_back threw, the copy is not on the stack and nothing else would release it.
        delete[] copy;
        return nullptr;
    }
}

void ResultStack::FreeLast() noexcept {
    char* released = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (entries.empty()) return;
        auto newest = entries.end() - 1;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->owner == std::this_thread::get_id()) {
                // base() points one past the reverse iterator's element, so step once first.
                newest = std::next(it).base();
                break;
            }
        }
        released = newest->reply;
        entries.erase(newest);
    }
    delete[] released;
}

std::size_t ResultStack::Size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}
