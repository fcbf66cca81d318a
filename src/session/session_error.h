#pragma once
// What kind of trouble an outcome of the session's own steps failed on (keeping the session
// for a later start, asking the phone to confirm a login); its text says it for the log.
#include "text/outcome.h"

namespace lanhe {

enum class SessionError {
    store_silent,   // the desktop's secret store did not answer
    unsafe_file,    // the session file is a link, no plain file, another user's or not private
    unreadable,     // the session file cannot be read
    not_a_session,  // what is kept is no whole session of the program's own format
    not_kept,       // the session could not be written where it is kept
    refused,        // the service refused to prompt the phone, or gave no usable answer
    no_answer,      // the service did not answer in time
};

}  // namespace lanhe
