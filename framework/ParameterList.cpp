/*
 * Passes work on to the parameters it points at: gathers their XML, sets their values from a
 * request, and streams or copies the pointers.
 */
#include "framework/ParameterList.h"

#include "common/ClassRegistrar.h"
#include "common/Persist.h"

static ClassRegistrar<ParameterList> ParameterListClassRegistrar;

XmlObject ParameterList::ToXml() const {
    XmlObject element;
    for (Parameter* parameter : parameters) element.AddObject(parameter->ToXml());
    return element;
}

void ParameterList::Parse(XmlObject request) {
    // A parameter the request does not name is given empty text rather than being skipped.
    for (Parameter* parameter : parameters)
        parameter->SetValue(request.GetAttributeValue(parameter->GetName(), ""));
}

void ParameterList::ReadAndWrite(ptstream& s, direction d, unsigned) { TransferPointers(s, d, parameters); }

void ParameterList::CopyFromPointer(const Persistent* other) {
    const auto* source = dynamic_cast<const ParameterList*>(other);
    // Null, another type or the list itself leaves this list unchanged.
    if (source != nullptr && source != this) parameters = source->parameters;
}
