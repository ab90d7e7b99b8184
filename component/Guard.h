#pragma once
// Nothing may leave an exported function: the host is not C++-aware, and an escaping exception
// would terminate it.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/DebugOutput.h"
#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "common/QuilError.h"

inline QuilError InternalError(std::string_view what) {
    return QuilError(errormessage::internalError, std::string(what), "");
}

// The reply when even rendering the error failed (memory exhausted): fixed and well-formed.
inline constexpr auto fixedInternalErrorReply = [] {
    constexpr std::string_view head = "<error key=\"", key = errormessage::internalError, tail = "\"/>";
    std::array<char, head.size() + key.size() + tail.size() + 1> reply{};
    auto end = std::copy(head.begin(), head.end(), reply.begin());
    end = std::copy(key.begin(), key.end(), end);
    std::copy(tail.begin(), tail.end(), end);
    return reply;
}();

// The reply of work(), or the XML of the error that ended it; anything else than an error
// object answers as an internal error naming what was thrown.
template <class Work>
std::string ReplyOrError(Work&& work) noexcept {
    try {
        try {
            return work();
        } catch (...) {
            const ExceptionDescription caught = DescribeCurrentException();
            return caught.error != nullptr ? caught.error->GetXml() : InternalError(caught.text).GetXml();
        }
    } catch (...) {
        return fixedInternalErrorReply.data();
    }
}

// Runs work(); an error that ends it becomes a debug line naming the entry point.
template <class Work>
void Swallow(const char* entry, Work&& work) noexcept {
    try {
        try {
            work();
        } catch (...) {
            dbgprintf("%s: %s\n", entry, DescribeCurrentException().Summary().c_str());
        }
    } catch (...) {
    }
}
