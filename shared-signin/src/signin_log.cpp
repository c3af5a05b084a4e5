#include "shared-signin/src/signin_log.h"

#include "shared-signin/src/file_io.h"

#include <unistd.h>

#include <string>

namespace kelvo::signin {

void log_signin_line(std::string_view message) {
    std::string line = "[kelvo-signin] ";
    line += message;
    line += '\n';
    (void)write_file_fully(STDERR_FILENO, line);
}

}  // namespace kelvo::signin
