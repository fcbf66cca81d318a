/*
 * Keeps the folder in which a file dialog opens, and joins a file's name to it.
 */
#include "dialog_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lanhe {

DialogFolder::DialogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    folder_ = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString DialogFolder::proposal(const QString& name) const {
    return QDir(folder_).filePath(name);
}

void DialogFolder::chosen(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    // A path whose folder does not exist leaves the earlier folder in force.
    if (QFileInfo(folder).isDir()) folder_ = folder;
}

}  // namespace lanhe
