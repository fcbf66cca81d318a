#pragma once
// Where a file dialog opens: the user's documents folder at first (never the program's own
// folder, the current directory, which the shop cannot write to once installed), then the
// folder of the last file chosen.
#include <QString>

namespace lanhe {

class DialogFolder {
public:
    // The documents folder ($XDG_DOCUMENTS_DIR, ~/Documents) when it is there, else home.
    DialogFolder();

    QString folder() const { return folder_; }
    // `name` in that folder: the dialog's proposal.
    QString proposal(const QString& name) const;
    // A file was chosen (and written): its folder is where the next dialog opens.
    void chosen(const QString& file);

private:
    QString folder_;
};

}  // namespace lanhe
