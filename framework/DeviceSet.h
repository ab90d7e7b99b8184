#pragma once
#include <functional>
#include <set>

#include "framework/Device.h"
#include "framework/deref_compare.h"

// Devices ordered by name (Device::operator<), as a component holds them.
using DeviceSet = std::set<Device*, deref_compare<Device, std::less<Device>>>;
