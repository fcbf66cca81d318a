#pragma once
// What kind of trouble a ledger's outcome failed on; its text says it to the shop.
#include "text/outcome.h"

namespace lanhe {

enum class LedgerError {
    file_fault,      // the file could not be read or written (SQLite's reason in the text)
    disk_full,       // the disk, or the largest file the system allows, is full
    busy,            // another program holds the file
    read_only,       // the file or its folder may not be written
    corrupt,         // the file is damaged and could not be moved out of the way
    not_ours,        // a newer program's ledger, or another program's database
    no_folder,       // the file's folder could not be made
    held_elsewhere,  // another copy of the program holds the ledger's lock
    not_a_day,       // a date that is none of the calendar, or not written YYYY-MM-DD
    bad_arguments,   // a command line the ledger's commands cannot take
    not_written,     // an export or a backup could not be written
};

}  // namespace lanhe
