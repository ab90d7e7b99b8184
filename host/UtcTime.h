#pragma once
// The time now in UTC, as ISO 8601 writes it: "2027-01-02T10:57:11" (JUnit's timestamp), or
// with milliseconds and the zone, "2027-01-02T10:57:11.804Z" (the json records).
#include <string>

namespace host {

std::string UtcTime(bool withMilliseconds);

}  // namespace host
