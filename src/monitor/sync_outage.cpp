/*
 * Turns single check results into one began and one ended per outage, measured from the end of the
 * first unanswered check; any answer restarts the measure.
 */
#include "monitor/sync_outage.h"

namespace lanhe {

SyncOutage::Change SyncOutage::after_check(bool answered, TimePoint now) {
    if (answered) {
        unanswered_since_.reset();
        const bool was_out = in_outage_;
        in_outage_ = false;
        return was_out ? Change::ended : Change::none;
    }
    if (!unanswered_since_) unanswered_since_ = now;
    if (in_outage_ || now - *unanswered_since_ < lost_after_) return Change::none;
    in_outage_ = true;
    return Change::began;
}

}  // namespace lanhe
