#pragma once
// Nothing may leave an exported function: the host is not C++-aware, and an escaping exception
// would terminate it.

#include <exception>
#include <string>

#include "common/DebugOutput.h"
#include "common/QuilError.h"

inline QuilError InternalError(const std::string& what) {
    return QuilError("Corvel Diagnostics internal error", what, "");
}

// The reply of work(), or the XML of the error that ended it.
template <class Work>
std::string ReplyOrError(Work&& work) noexcept {
    try {
        try {
            return work();
        } catch (const QuilError& e) {
            return e.GetXml();
        } catch (const QuilWarning& w) {
            return InternalError(w.GetMessage()).GetXml();
        } catch (const std::exception& e) {
            return InternalError(e.what()).GetXml();
        } catch (...) {
            return InternalError("").GetXml();
        }
    } catch (...) {
        // Even rendering the error failed (memory exhausted): a fixed, well-formed reply.
        return "<error key=\"Corvel Diagnostics internal error\"/>";
    }
}

// Runs work(); an error that ends it becomes a debug line naming the entry point.
template <class Work>
void Swallow(const char* entry, Work&& work) noexcept {
    try {
        try {
            work();
        } catch (const QuilWarning& w) {
            dbgprintf("%s: %s (%s)\n", entry, w.GetMessage().c_str(), w.GetSubject().c_str());
        } catch (const std::exception& e) {
            dbgprintf("%s: %s\n", entry, e.what());
        } catch (...) {
            dbgprintf("%s: unknown error\n", entry);
        }
    } catch (...) {
    }
}
