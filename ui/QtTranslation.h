#pragma once

#include <QLocale>

class QTranslator;

namespace kvetlor {

// Qt's own texts (a text box's context menu, the file dialog) follow a Czech locale, from Qt's
// translations as Debian installs them; the program's own texts are Czech in every locale.
// Loads them into `translator` and installs it for the application when `locale` is Czech and
// the translation is there; without it Qt's texts stay English. `translator` must outlive its use.
void InstallQtTranslation(QTranslator& translator, const QLocale& locale = QLocale());

} // namespace kvetlor
