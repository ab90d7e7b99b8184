#pragma once
// The fields of a persistent class move through these helpers, so that its ReadAndWrite
// is one list of fields in order that serves both directions:
//
//   void Node::ReadAndWrite(ptstream& s, direction d, unsigned) {
//       Transfer(s, d, name, weight);       // plain fields, in this order
//       TransferPointer(s, d, parent);      // refers to an object held elsewhere
//       TransferPointers(s, d, children);   // the objects belong to the container
//       TransferValues(s, d, interfaces);   // elements written in place
//   }
//
// The encoding is described in common/ptstream.h, ownership on reading in
// common/iptstream.h. Reading appends to containers and never clears them first.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Persistent.h"
#include "common/iptstream.h"
#include "common/optstream.h"

// The stream a ReadAndWrite was given, as its direction says it is; anything else is a
// programming error.
inline iptstream& InputStream(ptstream& s) {
    iptstream* in = s.AsInput();
    if (in == nullptr) throw std::logic_error("ReadAndWrite told to read from a stream that is not an iptstream");
    return *in;
}

inline optstream& OutputStream(ptstream& s) {
    optstream* out = s.AsOutput();
    if (out == nullptr) throw std::logic_error("ReadAndWrite told to write to a stream that is not an optstream");
    return *out;
}

// An enum that holds every value of its 4-byte underlying type (only a fixed underlying
// type allows list-initialisation from it), so any int32 read is a valid value.
template <class E>
concept Int32Enum = std::is_enum_v<E> && sizeof(std::underlying_type_t<E>) == 4 &&
                    requires(std::underlying_type_t<E> raw) { E{raw}; };

namespace persist_detail {

template <class F>
concept ScalarField = std::same_as<F, bool> || std::same_as<F, std::int32_t> || Int32Enum<F>;

// A value that another thread reads while its object runs (a cancel, a loop number).
template <class F>
struct IsAtomicField : std::false_type {};
template <ScalarField T>
struct IsAtomicField<std::atomic<T>> : std::true_type {};

}  // namespace persist_detail

// What Transfer moves: strings, bools, int32s, such enums, and atomics of the scalars.
template <class F>
concept Field =
    std::same_as<F, std::string> || persist_detail::ScalarField<F> || persist_detail::IsAtomicField<F>::value;

namespace persist_detail {

// A field as optstream writes it: a string, a bool or an int32.
inline const std::string& Written(const std::string& field) { return field; }

template <Field F>
auto Written(const F& field) {
    if constexpr (IsAtomicField<F>::value) return Written(field.load());
    else if constexpr (std::is_enum_v<F>) return static_cast<std::int32_t>(field);
    else return field;
}

inline void Read(iptstream& in, std::string& field) { in.ReadString(field); }

template <Field F>
void Read(iptstream& in, F& field) {
    if constexpr (IsAtomicField<F>::value) {
        typename F::value_type plain{};
        Read(in, plain);
        field.store(plain);
    } else if constexpr (std::is_enum_v<F>) {
        field = static_cast<F>(in.ReadInt32());
    } else if constexpr (std::same_as<F, bool>) {
        field = in.ReadBool();
    } else {
        field = in.ReadInt32();
    }
}

}  // namespace persist_detail

// Plain fields in order. The stream is looked up once for all of them and writing checks
// for room once, so a class lists its fields in one call where their order allows; inline
// into that ReadAndWrite, so that the fields are not passed as a list of references.
template <Field... F>
[[gnu::always_inline]] inline void Transfer(ptstream& s, direction d, F&... fields) {
    if (d == dirRead) {
        iptstream& in = InputStream(s);
        (persist_detail::Read(in, fields), ...);
    } else {
        OutputStream(s).WriteAll(persist_detail::Written(fields)...);
    }
}

// The stream checks each object with this once; what it returns is then known to be a T.
template <class T>
bool IsA(const Persistent* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}

// The pointer form, for an object that is held elsewhere in the same stream (a back
// pointer); reading anything but a T (or null) is a read error.
template <std::derived_from<Persistent> T>
void TransferPointer(ptstream& s, direction d, T*& p) {
    if (d == dirRead) p = static_cast<T*>(InputStream(s).ReadPointer(&IsA<T>));
    else OutputStream(s) << p;
}

namespace persist_detail {

// A count, then each element in the pointer form; on reading each object read completely
// is handed to the container by insert (false: refused).
template <class T, class Container, class Insert>
void TransferHeldPointers(ptstream& s, direction d, Container& container, Insert insert) {
    if (d != dirRead) {
        optstream& out = OutputStream(s);
        out.WriteCount(container.size());
        for (const T* element : container) out << element;
        return;
    }
    iptstream& in = InputStream(s);
    for (std::size_t left = in.ReadCount(); left > 0; --left) {
        T* element = static_cast<T*>(in.ReadPointer(&IsA<T>));
        in.Adopt(element, [&] { return insert(element); });
    }
}

}  // namespace persist_detail

// The objects belong to the vector; a null entry is kept.
template <std::derived_from<Persistent> T, class Allocator>
void TransferPointers(ptstream& s, direction d, std::vector<T*, Allocator>& v) {
    persist_detail::TransferHeldPointers<T>(s, d, v, [&v](T* element) {
        v.push_back(element);
        return true;
    });
}

// The objects belong to the set; one the set rejects as a duplicate is a read error.
template <std::derived_from<Persistent> T, class Compare, class Allocator>
void TransferPointers(ptstream& s, direction d, std::set<T*, Compare, Allocator>& set) {
    persist_detail::TransferHeldPointers<T>(s, d, set, [&set](T* element) { return set.insert(element).second; });
}

// A count, then each element in place; reading fills a default T and appends it. Every
// element must write at least one byte, which keeps a count within the bytes left.
template <std::derived_from<Persistent> T, class Allocator>
void TransferValues(ptstream& s, direction d, std::vector<T, Allocator>& v) {
    if (d != dirRead) {
        optstream& out = OutputStream(s);
        out.WriteCount(v.size());
        for (const T& element : v) {
            const std::uint64_t before = out.BytesWritten();
            out << element;
            if (out.BytesWritten() == before) throw std::logic_error("a value element wrote nothing");
        }
        return;
    }
    iptstream& in = InputStream(s);
    for (std::size_t left = in.ReadCount(); left > 0; --left) {
        T element;
        in >> element;
        v.push_back(std::move(element));
    }
}
