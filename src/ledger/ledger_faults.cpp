/*
 * Turns the ways a ledger's file can fail into a LedgerError code with a Chinese sentence for the
 * shop. Sentences are put together in UTF-8 and turned into GBK once, at the end, so a path or
 * message passed in has to be UTF-8 as well. Failures go through the two unsaved helpers for their
 * shared opening; the last two functions tell of a file that is in place again and leave it out.
 */
#include "ledger/ledger_faults.h"

#include <sqlite3.h>

#include "text/encoding.h"

namespace lanhe {
namespace {

Text unsaved(const std::string& why_utf8) {
    return utf8_to_gbk("收款记录无法保存：" + why_utf8);
}

Failure<LedgerError> unsaved(LedgerError code, const std::string& why_utf8) {
    return {code, unsaved(why_utf8)};
}

}  // namespace

Failure<LedgerError> ledger_fault(int sqlite_code, const std::string& message) {
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE, 778 = 3 * 256 +
    // 10, lands in the SQLITE_IOERR case.
    switch (sqlite_code & 0xFF) {
        case SQLITE_FULL:
            return unsaved(LedgerError::disk_full, "磁盘已满");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return unsaved(LedgerError::busy, "记录文件被其他程序占用");
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return unsaved(LedgerError::read_only, "记录文件只读，无法写入");
        case SQLITE_CANTOPEN:
            return unsaved(LedgerError::file_fault, "无法打开记录文件（" + message + "）");
        // Both codes have to give corrupt, the one code on which open_ledger_file moves the file
        // aside and starts a new one.
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return unsaved(LedgerError::corrupt, "记录文件已损坏");
        case SQLITE_IOERR:
            return unsaved(LedgerError::file_fault, "读写磁盘出错（" + message + "）");
        default:
            return unsaved(LedgerError::file_fault, message);
    }
}

Failure<LedgerError> folder_fault(const std::string& folder, const std::string& why) {
    return unsaved(LedgerError::no_folder, "无法创建文件夹 " + folder + "（" + why + "）");
}

Failure<LedgerError> newer_version_fault(int version) {
    return unsaved(LedgerError::not_ours, "记录文件由更新版本的程序写入（版本 " +
                                              std::to_string(version) + "），本程序不改动它");
}

Failure<LedgerError> foreign_file_fault() {
    return unsaved(LedgerError::not_ours, "所设文件不是收款记录文件，本程序不改动它");
}

Failure<LedgerError> corrupt_not_moved_fault(const std::string& why) {
    return unsaved(LedgerError::corrupt, "记录文件已损坏，且无法移开（" + why + "）");
}

Failure<LedgerError> size_limit_fault() {
    return unsaved(LedgerError::disk_full, "记录文件已达到系统允许的最大文件大小");
}

Text moved_under_program_text(const std::string& path) {
    return utf8_to_gbk("记录文件在程序运行时被移走或替换，已在 " + path + " 重新写入收款记录");
}

Text moved_aside_text(const std::string& moved_to) {
    return utf8_to_gbk("记录文件已损坏，已移到 " + moved_to + "，并新建了记录文件");
}

}  // namespace lanhe
