// A name taken for a file that must never replace another one.
#pragma once

#include <string>

namespace platform {

// Creates path as an empty regular file only when nothing of that name
// exists, not even a dangling symbolic link: 0, EEXIST when the name is
// taken, or the errno of the create.
int createNewFile(const std::string &path);

} // namespace platform
