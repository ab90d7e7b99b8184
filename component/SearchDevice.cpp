/*
 * Registers SearchDevice with the class registrar and copies its state through CopyFromPointerAs.
 */
#include "component/SearchDevice.h"

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"

static ClassRegistrar<SearchDevice> SearchDeviceClassRegistrar;

void SearchDevice::CopyFromPointer(const Persistent* other) { CopyFromPointerAs(*this, other); }
