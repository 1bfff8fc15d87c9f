// The open-file dialog: shown modally, it reports whether the user chose a file and names the
// chosen ones with their full paths, the first in FileName. Its filter is written the classic way,
// description and pattern list alternating, joined by "|" (patterns separated by ";"). It opens on
// the first entry, and later on the entry that was selected when a file was last chosen. Over
// Qt's own QFileDialog (not the desktop's), whose modal loop keeps delivering posted messages.
#pragma once

#include <QObject>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace platform {

class TOpenDialog : public QObject {
public:
    enum TOpenOption { ofHideReadOnly = 1, ofAllowMultiSelect = 2 };

    explicit TOpenDialog(QWidget* owner);
    ~TOpenDialog() override;

    const QString& Filter() const { return fFilter; }
    void SetFilter(const QString& filter);
    void SetOptions(int options);

    // Shows the dialog; true when the user chose a file.
    bool Execute();
    QString FileName() const { return fFiles.value(0); }
    const QStringList& Files() const { return fFiles; }

    // The dialog itself while it is shown, for driving it in tests.
    QFileDialog* Dialog() const { return fDialog; }
    // The filter as the dialog shows it: one "description (patterns)" entry each.
    const QStringList& NameFilters() const { return fNameFilters; }

private:
    QWidget* fOwner;
    QString fFilter;
    QStringList fNameFilters;
    int fFilterIndex = 0;
    int fOptions = 0;
    QStringList fFiles;
    QFileDialog* fDialog = nullptr;
};

} // namespace platform
