/*
 * Defines the exported tag, joined from adjacent literals into "KelvodiagsVersion 8.7.0.3946A".
 */
#include "component/Version.h"

std::string quil_version = "KelvodiagsVersion " KESTRIN_VERSION_NUMBER;
