#pragma once

#include <QLocale>

class QTranslator;

namespace kvetlor {

// Qt's own texts (a text box's context menu, the file dialog) follow the user's locale, from Qt's
// translations as Debian installs them: a Slovak or a German teacher reads Qt's dialogs in her
// own language, while the program's own texts are Czech in every locale. Loads them into
// `translator` and installs it for the application when the translation is there; without it
// Qt's texts stay English. `translator` must outlive its use.
void InstallQtTranslation(QTranslator& translator, const QLocale& locale = QLocale());

} // namespace kvetlor
