/*
 * Takes the type from stat, then lets faccessat judge read permission by the effective ids, not
 * the real ones.
 */
#include "component/FileExists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return false;
    return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}
