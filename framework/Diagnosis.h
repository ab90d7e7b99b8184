/*
 * Declares the base of all diagnoses: callers use Run, which wraps the Diagnose a concrete class
 * supplies, while the Add methods help Diagnose report.
 */
#pragma once
#include <string>

#include "common/Persistent.h"
#include "common/XmlObject.h"

class Device;

// Examines a device without user interaction and reports its findings.
class Diagnosis : public Persistent {
public:
    Diagnosis();
    Diagnosis(const std::string& name, Device* device);
    Diagnosis(const Diagnosis&) = default;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    // Must set currentState in result before returning normally, because Run sets it only on
    // failure and DeviceRuns counts a missing state as not passed.
    virtual void Diagnose(XmlObject& request, XmlObject& result) = 0;

    XmlObject Run(XmlObject& request);
    void AddAction(XmlObject& result, const std::string& action, const std::string& caption,
                   Device* device, Device* subDevice);
    void AddInfo(XmlObject& result, const std::string& caption, Device* device);
    void AddWarning(XmlObject& result, const std::string& msg, const std::string& subject);
    void AddError(XmlObject& result, const std::string& msg, const std::string& subject, Device* device);
    void AddFormattedTextFile(XmlObject& result, const std::string& filename);

    // The caption, or the name when the caption is empty.
    std::string Label() const { return caption.empty() ? name : caption; }

    std::string name;
    // Not owned. Copying a device redirects it to the new device.
    Device* device = nullptr;
    std::string caption;
    std::string description;
    // Raised by AddError.
    bool errorReported = false;
};
