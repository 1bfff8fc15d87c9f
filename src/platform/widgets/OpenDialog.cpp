#include "platform/widgets/OpenDialog.h"

#include <QFileDialog>
#include <QScopedValueRollback>

#include <algorithm>

namespace platform {

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), fOwner(owner) {}

TOpenDialog::~TOpenDialog() = default;

// "Waveform Audio Files (wav)|*.wav" becomes "Waveform Audio Files (wav) (*.wav)": Qt takes the
// patterns from the last parentheses, separated by blanks. "*.*" means every file, but to Qt only
// names with a dot: it becomes "*".
void TOpenDialog::SetFilter(const QString& filter) {
    fFilter = filter;
    fNameFilters.clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        fNameFilters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    fFilterIndex = 0;
}

void TOpenDialog::SetOptions(int options) {
    fOptions = options;
}

bool TOpenDialog::Execute() {
    QFileDialog dialog(fOwner);
    // ofHideReadOnly has nothing to do here: Qt's dialog has no read-only box to hide (its ReadOnly
    // option forbids renaming and deleting in the dialog, which is another thing).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((fOptions & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    dialog.setNameFilters(fNameFilters);
    if (fFilterIndex < fNameFilters.size())
        dialog.selectNameFilter(fNameFilters[fFilterIndex]);

    QScopedValueRollback shown(fDialog, &dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fFiles = dialog.selectedFiles();
    fFilterIndex = std::max<int>(0, fNameFilters.indexOf(dialog.selectedNameFilter()));
    return true;
}

} // namespace platform
