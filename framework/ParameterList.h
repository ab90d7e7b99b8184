/*
 * Holds a test's parameters as plain pointers in insertion order, which is also the order of
 * output and parsing.
 */
#pragma once
#include <vector>

#include "common/Persistent.h"
#include "common/XmlObject.h"
#include "framework/Parameter.h"

// The parameters of a test. The list shares its parameters and never destroys one.
class ParameterList : public Persistent {
public:
    ParameterList() = default;
    ParameterList(const ParameterList&) = default;
    ParameterList& operator=(const ParameterList&) = default;

    // The pointer must not be null and must stay valid while the list is used, since ToXml and
    // Parse dereference it.
    void Insert(Parameter* parameter) { parameters.push_back(parameter); }
    XmlObject ToXml() const;
    void Parse(XmlObject request);

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    void CopyFromPointer(const Persistent* other) override;
    // The copy points at the same parameters, so parsing through one list changes the values seen
    // through the other.
    Persistent* CreateCopy() const override { return new ParameterList(*this); }
    const char* GetRealClassName() const override { return "ParameterList"; }
    int UnitTest() { return 1; }

    std::vector<Parameter*> parameters;
};
