#include "ledger/ledger_faults.h"

#include <sqlite3.h>

#include "text/encoding.h"

namespace lanhe {
namespace {

Text unsaved(const std::string& why_utf8) {
    return utf8_to_gbk("收款记录无法保存：" + why_utf8);
}

}  // namespace

Text ledger_fault_text(int sqlite_code, const std::string& message) {
    switch (sqlite_code & 0xFF) {
        case SQLITE_FULL:
            return unsaved("磁盘已满");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return unsaved("记录文件被其他程序占用");
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return unsaved("记录文件只读，无法写入");
        case SQLITE_CANTOPEN:
            return unsaved("无法打开记录文件（" + message + "）");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return unsaved("记录文件已损坏");
        case SQLITE_IOERR:
            return unsaved("读写磁盘出错（" + message + "）");
        default:
            return unsaved(message);
    }
}

Text folder_fault_text(const std::string& folder, const std::string& why) {
    return unsaved("无法创建文件夹 " + folder + "（" + why + "）");
}

Text newer_version_text(int version) {
    return unsaved("记录文件由更新版本的程序写入（版本 " + std::to_string(version) +
                   "），本程序不改动它");
}

Text foreign_file_text() {
    return unsaved("所设文件不是收款记录文件，本程序不改动它");
}

Text corrupt_not_moved_text(const std::string& why) {
    return unsaved("记录文件已损坏，且无法移开（" + why + "）");
}

Text size_limit_text() {
    return unsaved("记录文件已达到系统允许的最大文件大小");
}

Text moved_under_program_text(const std::string& path) {
    return utf8_to_gbk("记录文件在程序运行时被移走或替换，已在 " + path + " 重新写入收款记录");
}

Text moved_aside_text(const std::string& moved_to) {
    return utf8_to_gbk("记录文件已损坏，已移到 " + moved_to + "，并新建了记录文件");
}

Text held_by_text(long process) {
    const std::string who = process > 0 ? "（进程 " + std::to_string(process) + "）" : "";
    return unsaved("另一个收款监控程序" + who + "正在使用此记录文件，本程序的收款暂存在内存中");
}

Text lock_fault_text(const std::string& path, const std::string& why) {
    return unsaved("无法锁定记录文件（" + path + "：" + why + "）");
}

bool is_corrupt_code(int sqlite_code) {
    const int primary = sqlite_code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace lanhe
